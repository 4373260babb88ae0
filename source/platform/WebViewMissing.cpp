#include "WebViewMissing.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace marvokin::platform
{
namespace
{

constexpr const char* heading = "The editor cannot be shown";
constexpr const char* explanation = "Its web view did not start. The editor needs WebKitGTK 4.1; on Debian and Ubuntu, "
                                    "install the package libwebkit2gtk-4.1-0:";
constexpr const char* installCommand = "sudo apt install libwebkit2gtk-4.1-0";
constexpr const char* afterwards = "then start the application or the host again. The audio keeps working meanwhile.";

// The page's own colours (its deep background, text and accent), so the message looks at home.
const juce::Colour background { 0xff0a0908 };
const juce::Colour text { 0xffece7de };
const juce::Colour accent { 0xff00fddc };

constexpr int margin = 28;
constexpr float headingSize = 19.0f;
constexpr float textSize = 14.0f;

/** The message, covering the web view it explains and going with it. */
class MissingWebViewMessage final : public juce::Component, private juce::ComponentListener
{
public:
    explicit MissingWebViewMessage (juce::WebBrowserComponent& webViewToCover) :
        webView (webViewToCover)
    {
        setTitle (heading);
        setDescription (juce::String (explanation) + " " + installCommand + ", " + afterwards);
        webView.addAndMakeVisible (this);
        webView.addComponentListener (this);
        setBounds (webView.getLocalBounds());
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (background);

        juce::AttributedString message;
        message.setWordWrap (juce::AttributedString::byWord);
        message.setLineSpacing (3.0f);
        message.append (juce::String (heading) + "\n\n", juce::FontOptions (headingSize, juce::Font::bold), text);
        message.append (juce::String (explanation) + "\n\n", juce::FontOptions (textSize), text);
        message.append (juce::String (installCommand) + "\n\n",
                        juce::FontOptions (juce::Font::getDefaultMonospacedFontName(), textSize, juce::Font::bold),
                        accent);
        message.append (afterwards, juce::FontOptions (textSize), text.withAlpha (0.7f));

        const auto area = getLocalBounds().reduced (margin).toFloat();
        juce::TextLayout layout;
        layout.createLayout (message, area.getWidth());
        layout.draw (g, area.withSizeKeepingCentre (area.getWidth(), layout.getHeight()));
    }

    void parentSizeChanged() override { setBounds (webView.getLocalBounds()); }

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
    }

    void componentBeingDeleted (juce::Component&) override
    {
        webView.removeComponentListener (this);
        delete this;
    }

    juce::WebBrowserComponent& webView;
};

} // namespace

bool webViewHasStarted (const juce::WebBrowserComponent& webView)
{
#if JUCE_LINUX
    for (auto* child : webView.getChildren())
        if (dynamic_cast<juce::XEmbedComponent*> (child) != nullptr)
            return true;
    return false;
#else
    juce::ignoreUnused (webView);
    return true;
#endif
}

void explainIfWebViewMissing (juce::WebBrowserComponent& webView)
{
    if (webViewHasStarted (webView))
        return;
    juce::Logger::writeToLog (juce::String ("Marvokin: ") + heading + ". " + explanation + " " + installCommand);
    new MissingWebViewMessage (webView); // goes with the web view
}

} // namespace marvokin::platform
