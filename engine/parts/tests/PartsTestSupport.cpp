/*
 * Helpers for the package-part tests that pack hand-written parts into a zip, copy strings between
 * narrow and wide one character at a time without decoding, and count start tags by their
 * attributes.
 */
#include "PartsTestSupport.h"

namespace partstest {

std::string makePackage(const std::string& folder, const Parts& parts)
{
    // The zip is placed inside the same folder as the parts, so each folder holds at most one
    // package.
    return svtrtest::packParts(folder, parts, folder + "/pkg.zip");
}

svstring wide(const std::string& text)
{
    // Each char is widened by value with no decoding, so only ASCII text keeps its meaning.
    return svstring(text.begin(), text.end());
}

std::string narrow(const svstring& text)
{
    std::string out;
    // Each wide character is cut down to a char, so characters beyond the char range lose their
    // high bits.
    for (wchar_t c : text)
        out += static_cast<char>(c);
    return out;
}

int countElements(const std::string& text, const std::string& name, const std::vector<std::string>& attributes)
{
    int count = 0;
    const std::string open = "<" + name + " ";
    // The space after the name keeps a longer element name such as "<nameX" from matching.
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        // The tag text runs to the next '>'. An unclosed tag takes the rest of the text, because
        // substr clamps the overlong count.
        const std::string tag = text.substr(at, text.find('>', at) - at);
        bool all = true;
        for (const std::string& attribute : attributes)
            all = all && tag.find(" " + attribute) != std::string::npos;
        count += all ? 1 : 0;
    }
    return count;
}

} // namespace partstest
