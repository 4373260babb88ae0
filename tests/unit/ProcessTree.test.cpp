// The process tree as /proc shows it, read while processes come and go.

#include "platform/ProcessTree.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
using namespace marvokin::proctree;

// A process that ends between the opening of one of its /proc files and the reading of it makes
// the read fail (ESRCH). A directory opened as a file fails its read the same way (EISDIR), every
// time: the walk of the process tree must take either as "nothing there", not throw out of the
// editor's message thread.
TEST (ProcessTree, AFileWhoseReadFailsReadsAsEmpty)
{
    std::string text = "not read";
    EXPECT_NO_THROW (text = fileText ("/proc/self"));
    EXPECT_EQ (text, "");
    EXPECT_EQ (fileText ("/proc/self/no-such-file"), "");
}

TEST (ProcessTree, ReadsThisProcessAndItsParent)
{
    const auto self = processInfo (getpid());
    EXPECT_EQ (self.pid, getpid());
    EXPECT_EQ (self.parent, getppid());
    EXPECT_FALSE (self.zombie);
    EXPECT_GT (self.startTicks, 0);
    ASSERT_FALSE (self.arguments.empty());
    EXPECT_NE (self.arguments[0].find ("marvokin_plugin_tests"), std::string::npos) << self.arguments[0];
}
} // namespace
