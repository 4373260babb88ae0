#pragma once

namespace juce
{
class WebBrowserComponent;
}

namespace marvokin::platform
{

/** Works around JUCE 8.0.6's Linux web view (WebKitGTK in a child process it forks). Call from
    the editor's constructor once `webView` is constructed; does nothing on other platforms.

    - JUCE loads WebKit's libraries into the host's process as well and unloads them when its last
      user goes away, while a thread that JavaScriptCore started there may still be waiting: it
      would wake up in unmapped code and take the host down. Once loaded, they stay loaded.
      Can go when closing the last editor in a test host no longer crashes with them unloadable.
    - The web view's child process may die at any time (killed, crashed, the out-of-memory
      killer): while `webView` lives, the host keeps that from hanging or ending it and leaves no
      process behind; see LinuxWebView.cpp.
    - Linking this call's file also makes the web view's child process (which loads this module
      too) exit normally on SIGTERM, end with its host however the host ends (and delete JUCE's
      temporary copy of its program), and draw text with the font's exact advances when the
      desktop names no hint style; see LinuxWebView.cpp. */
void keepWebViewSafe (juce::WebBrowserComponent& webView);

/** Makes each web view whose child process has ended let go of the window that child showed
    the page in: its id is free once the child has gone and may come back as a window of the next
    web view's child, which JUCE's embedding would then move, hide and take away. Call before
    starting a web view; watched web views also do it themselves within a tenth of a second of
    their child's end. Message thread. */
void releaseWindowsOfEndedWebViews();

/** False once the process that runs `webView` (made safe as above) has ended, or WebKit's web
    process that shows its page has; true while both run, and where that cannot be told. Message
    thread. */
bool webViewIsRunning (const juce::WebBrowserComponent& webView);

} // namespace marvokin::platform
