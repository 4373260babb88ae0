#pragma once

namespace juce
{
class WebBrowserComponent;
}

namespace marvokin::platform
{

/** Whether `webView` has started: on Linux, JUCE 8.0.6 shows the page in a window of the web
    view's child process, embedded as a child component. Without WebKitGTK (or when that process
    ends before it has shown its window) there is none, and the web view stays plain white. True
    on other platforms. Message thread. */
bool webViewHasStarted (const juce::WebBrowserComponent& webView);

/** When `webView` has not started, covers it with a plain message that says what to install
    (WebKitGTK 4.1; on Debian and Ubuntu the package libwebkit2gtk-4.1-0), instead of a blank
    window, and writes the same to the log. The message goes with the web view. Call once the web
    view is constructed. Message thread. */
void explainIfWebViewMissing (juce::WebBrowserComponent& webView);

} // namespace marvokin::platform
