#include "KeptPage.h"

#include "PageView.h"

namespace marvokin
{

std::chrono::milliseconds KeptPage::keepingTime = PageView::defaultKeepingTime;

KeptPage::~KeptPage()
{
    clearSingletonInstance();
}

void KeptPage::keep (std::unique_ptr<PageView> page)
{
    if (kept != nullptr)
        return;
    kept = std::move (page);
    startTimer ((int) keepingTime.count());
}

std::unique_ptr<PageView> KeptPage::take()
{
    stopTimer();
    return std::move (kept);
}

void KeptPage::timerCallback()
{
    stopTimer();
    kept.reset();
}

} // namespace marvokin
