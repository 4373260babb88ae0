#pragma once

// An environment variable set for a scope, such as XDG_CONFIG_HOME pointed at a temporary preset
// folder: what was there before (or its absence) comes back when the scope ends, also when an
// assertion ends a test early. No JUCE, so that every suite can use it with its own.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace marvokin::testsupport
{

class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (std::string variableName, const std::string& value) :
        name (std::move (variableName))
    {
        if (const char* previous = std::getenv (name.c_str()))
            saved = previous;
        set (value);
    }

    ~ScopedEnvironmentVariable()
    {
        if (saved)
            setenv (name.c_str(), saved->c_str(), 1);
        else
            unsetenv (name.c_str());
    }

    /** Gives the variable another value for the rest of the scope. */
    void set (const std::string& value) { setenv (name.c_str(), value.c_str(), 1); }

    ScopedEnvironmentVariable (const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator= (const ScopedEnvironmentVariable&) = delete;

private:
    std::string name;
    std::optional<std::string> saved;
};

} // namespace marvokin::testsupport
