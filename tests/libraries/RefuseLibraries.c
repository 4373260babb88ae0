// Preloaded into a test (LD_PRELOAD, inherited by every process it starts): dlopen refuses each
// name that matches one of the shell patterns in MARVOKIN_REFUSED_LIBRARIES (separated by
// colons, matched against the whole name given), as on a system where that file does not exist.
// "lib*.so" refuses every unversioned library name, which only development packages install;
// "*libwebkit2gtk-*" refuses WebKitGTK whichever way it is named.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fnmatch.h>
#include <stdlib.h>
#include <string.h>

static int isRefused (const char* file)
{
    const char* patterns = getenv ("MARVOKIN_REFUSED_LIBRARIES");
    if (file == NULL || patterns == NULL)
        return 0;

    char pattern[256];
    for (const char* start = patterns; *start != '\0';)
    {
        const char* end = strchr (start, ':');
        const size_t length = end != NULL ? (size_t) (end - start) : strlen (start);
        if (length > 0 && length < sizeof (pattern))
        {
            memcpy (pattern, start, length);
            pattern[length] = '\0';
            if (fnmatch (pattern, file, 0) == 0)
                return 1;
        }
        start += length + (end != NULL ? 1 : 0);
    }
    return 0;
}

void* dlopen (const char* file, int mode)
{
    static void* (*realDlopen) (const char*, int) = NULL;
    if (realDlopen == NULL)
        realDlopen = (void* (*) (const char*, int) ) dlsym (RTLD_NEXT, "dlopen");
    if (isRefused (file))
        return NULL;
    return realDlopen (file, mode);
}
