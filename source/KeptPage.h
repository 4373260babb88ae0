#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <memory>

namespace marvokin
{

class PageView;

/** Where a closed editor's page waits for the next editor, one per process. Unused for
    `keepingTime`, it goes (its web view's processes hold a couple of hundred megabytes);
    otherwise it goes with the last instance of the plug-in, while JUCE and its message thread
    are still there. Message thread. */
class KeptPage final : public juce::DeletedAtShutdown, private juce::Timer
{
public:
    ~KeptPage() override;

    /** Keeps `page`; when a page is kept already, `page` goes instead: one is enough. */
    void keep (std::unique_ptr<PageView> page);

    /** The kept page, or null; it is no longer kept. */
    std::unique_ptr<PageView> take();

    static std::chrono::milliseconds keepingTime; // PageView::defaultKeepingTime unless set

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL_INLINE (KeptPage)

private:
    void timerCallback() override;

    std::unique_ptr<PageView> kept;
};

} // namespace marvokin
