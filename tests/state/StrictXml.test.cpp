#include "state/StrictXml.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

struct TextCase
{
    const char* name;
    std::string text;
    // For text that must pass: an attribute of the root's first child element (or of the root when
    // it has none) and the value the parser must give it. Null: the text must be refused.
    const char* attribute;
    const char* value = "";
};

std::string nested (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    text += "<b x=\"deep\"/>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

// clang-format off
const TextCase textCases[] {
    // Valid text written in ways this program never writes: it must still be read.
    { "no_declaration", R"(<PARAMETERS><PARAM id="mix" value="50"/></PARAMETERS>)", "value", "50" },
    { "declaration_and_line_breaks",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS>\n  <PARAM id=\"mix\" value=\"50\"/>\n</PARAMETERS>\n",
      "value", "50" },
    { "crlf_and_tabs", "<PARAMETERS>\r\n\t<PARAM id=\"mix\" value=\"50\" />\r\n</PARAMETERS>\r\n", "value", "50" },
    { "named_reference", R"(<P><C t="rock &amp; roll &lt;3 &quot;x&quot; &apos;y&apos; &gt;"/></P>)",
      "t", "rock & roll <3 \"x\" 'y' >" },
    { "decimal_reference", R"(<P><C t="one&#10;two"/></P>)", "t", "one\ntwo" },
    { "hex_reference", R"(<P><C t="&#x41;&#x1f3B8;"/></P>)", "t", "A\xF0\x9F\x8E\xB8" },
    { "comments_everywhere", "<!-- a --><P><!-- b --><C t=\"1\"/><!-- c --></P><!-- d -->", "t", "1" },
    { "attributes_in_another_order", R"(<PARAMETERS><PARAM value="6.5" id="drive_db"/></PARAMETERS>)",
      "id", "drive_db" },
    { "single_quotes", "<P><C t='say \"hi\"'/></P>", "t", "say \"hi\"" },
    { "spaces_around_equals", "<P><C t = \"1\" /></P>", "t", "1" },
    { "utf8_in_attribute", "<P><C t=\"Cr\xC3\xA8me \xE2\x9C\x93\"/></P>", "t", "Cr\xC3\xA8me \xE2\x9C\x93" },
    { "text_content", "<P>some text<C t=\"1\"/>more</P>", "t", "1" },
    { "end_tag_with_space", "<P><C t=\"1\"></C ></P >", "t", "1" },
    { "names_with_digits_dots_dashes", "<P-1.x><C_2 a:b=\"1\"/></P-1.x>", "a:b", "1" },
    { "empty_root", "<PARAMETERS/>", "", "" },
    { "nested_256_levels", nested (256), "" },

    // Damaged or unsupported text: refused before the framework's parser sees it.
    { "empty", "", nullptr },
    { "only_spaces", " \n ", nullptr },
    { "only_declaration", "<?xml version=\"1.0\"?>", nullptr },
    { "unclosed_declaration", "<?xml version=\"1.0\" <P/>", nullptr },
    { "unclosed_root", "<P><C t=\"1\"/>", nullptr },
    { "mismatched_end_tag", "<P><C></D></P>", nullptr },
    { "two_roots", "<P/><Q/>", nullptr },
    { "text_after_root", "<P/>x", nullptr },
    { "repeated_attribute", R"(<P><C t="1" t="2"/></P>)", nullptr },
    { "unquoted_attribute", "<P><C t=1/></P>", nullptr },
    { "attributes_without_space", R"(<P><C t="1"u="2"/></P>)", nullptr },
    { "attribute_without_value", "<P><C t/></P>", nullptr },
    { "unclosed_attribute_value", "<P><C t=\"1/></P>", nullptr },
    { "less_than_in_value", R"(<P><C t="a<b"/></P>)", nullptr },
    { "doctype", "<!DOCTYPE P><P/>", nullptr },
    { "cdata", "<P><![CDATA[x]]></P>", nullptr },
    { "instruction_in_element", "<P><?pi x?></P>", nullptr },
    { "unclosed_comment", "<P/><!-- x", nullptr },
    { "unknown_named_reference", R"(<P t="&nbsp;"/>)", nullptr },
    { "reference_without_semicolon", R"(<P t="&amp"/>)", nullptr },
    { "reference_at_end", "<P t=\"&", nullptr },
    { "reference_to_zero", R"(<P t="&#0;"/>)", nullptr },
    { "reference_to_surrogate", R"(<P t="&#xD800;"/>)", nullptr },
    { "reference_beyond_unicode", R"(<P t="&#x110000;"/>)", nullptr },
    { "empty_reference", R"(<P t="&#;"/>)", nullptr },
    { "reference_too_long", R"(<P t="&#00000065;"/>)", nullptr },
    { "letters_in_decimal_reference", R"(<P t="&#6a;"/>)", nullptr },
    { "non_ascii_name", "<P\xC3\xA9/>", nullptr },
    { "name_starting_with_digit", "<1P/>", nullptr },
    { "invalid_utf8", "<P t=\"\xC3(\"/>", nullptr },
    { "overlong_utf8", "<P t=\"\xC0\xAF\"/>", nullptr },
    { "utf8_surrogate", "<P t=\"\xED\xA0\x80\"/>", nullptr },
    { "cut_utf8", "<P t=\"\xE2\x82", nullptr },
    { "utf8_beyond_unicode", "<P t=\"\xF4\x90\x80\x80\"/>", nullptr },
    { "zero_byte_inside", std::string ("<P t=\"a\0b\"/>", 13), nullptr },
    { "nested_too_deep", nested (257), nullptr },
    { "upper_case_hex_marker", R"(<P t="&#X42;"/>)", nullptr },
};
// clang-format on

void PrintTo (const TextCase& row, std::ostream* os)
{
    *os << row.name;
}

class StrictXmlText : public testing::TestWithParam<TextCase>
{
};

} // namespace

TEST_P (StrictXmlText, IsReadOrRefused)
{
    const auto& row = GetParam();
    const auto xml = marvokin::parseStrictXml (std::string_view (row.text));
    if (row.attribute == nullptr)
    {
        EXPECT_EQ (xml, nullptr) << "accepted: " << row.text;
        return;
    }

    ASSERT_NE (xml, nullptr) << "refused: " << row.text;
    if (*row.attribute == '\0')
        return;
    const juce::XmlElement* element = xml.get();
    for (const auto* child : xml->getChildIterator())
        if (! child->isTextElement())
        {
            element = child;
            break;
        }
    ASSERT_TRUE (element->hasAttribute (row.attribute));
    EXPECT_EQ (element->getStringAttribute (row.attribute).toStdString(), row.value);
}

INSTANTIATE_TEST_SUITE_P (Cases, StrictXmlText, testing::ValuesIn (textCases),
                          [] (const testing::TestParamInfo<TextCase>& row) { return std::string (row.param.name); });

// A string that already holds the text reads the same as its bytes.
TEST (StrictXml, StringOverloadReadsTheSameText)
{
    const auto xml = marvokin::parseStrictXml (juce::String::fromUTF8 ("<P><C t=\"Cr\xC3\xA8me\"/></P>"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getFirstChildElement()->getStringAttribute ("t"), juce::String::fromUTF8 ("Cr\xC3\xA8me"));
    EXPECT_EQ (marvokin::parseStrictXml (juce::String ("<P t=\"1\" t=\"2\"/>")), nullptr);
}
