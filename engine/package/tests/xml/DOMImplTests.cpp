// Loading, writing and single-attribute access of XML parts, and what hostile or broken
// parts do.
#include "TestSupport.h"
#include "XmlTestSupport.h"
#include "foundation/Exception.h"
#include "package/OOXMLUtils.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMImpl.h"
#include "package/xml/DOMNamedNodeMapAdapter.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/XMLExceptions.h"
#include "package/xml/XercesDOMParserAdapter.h"
#include "package/xml/XercesString.h"
#include "package/xml/sv_scoped_ptr_d.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace svtrengine;

namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Each test gets a fresh temporary folder and its own DOMImpl. Parts are written into the folder
// and loaded through m_dom. The tests never release the documents Load returns; the document from
// CreateDrawingDocument is the only one handed to a release functor.
class DOMImplTest : public ::testing::Test {
protected:
    // Writes text under the given name in the temporary folder and returns that file's path in the
    // wide form Load and WriteDomToFile take.
    svstring part(const std::string& name, const std::string& text)
    {
        return xmltest::writePart(m_dir.path(), name, text);
    }
    svstring widePath(const std::string& name) const
    {
        // Widens the path one char at a time. That only holds for ASCII names, like the ones used
        // here; a multibyte UTF-8 name would not convert into whole characters.
        const std::string p = m_dir.file(name);
        return svstring(p.begin(), p.end());
    }
    // Declared before m_dom, so members are destroyed in reverse order: the DOMImpl goes first,
    // while its files still exist.
    svtrtest::ScopedTempDir m_dir;
    DOMImpl m_dom;
};

// Every malformed text must fail with an svXMLException whose description begins with the
// parse-error prefix. A Load that returns is reported as a failure.
TEST_F(DOMImplTest, BrokenOrMissingPartsRaiseXMLException)
{
    const std::string whole = kDecl + "<p:sld xmlns:p=\"urn:x\"><p:a b=\"1\"/></p:sld>";
    // The truncated case drops the last 9 characters: the 8 of "</p:sld>" and the ">" of "<p:a
    // b=\"1\"/>". The text then ends inside an unfinished tag.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"truncated", whole.substr(0, whole.size() - 9)},
        {"empty", ""},
        {"mismatched tags", "<a><b></a></b>"},
        {"undeclared prefix", "<p:a/>"},
        {"two roots", "<a/><b/>"},
        {"bad character reference", "<a>&#0;</a>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            m_dom.Load(part("broken.xml", c.text));
            ADD_FAILURE() << "loaded";
        } catch (const svXMLException& e) {
            // Comparing find against 0 demands that the text is a prefix, not merely present
            // somewhere.
            EXPECT_EQ(e.description().find(L"XML exception parsing file [Error Parsing file: "), 0u);
        }
    }
    // A file that does not exist raises the same exception type as a malformed one; only the type
    // is checked here.
    EXPECT_THROW(m_dom.Load(widePath("missing.xml")), svXMLException);
    // The parser recovers for the next part.
    EXPECT_NE(m_dom.Load(part("good.xml", whole)), nullptr);
}

// A document type declaration is refused before anything in it is acted on: an external
// entity is never opened. The entity names a FIFO, whose opening for reading would block.
TEST_F(DOMImplTest, ExternalEntityIsRefusedWithoutOpeningIt)
{
    // Opening a FIFO for reading blocks until a writer appears. A parser that followed the entity
    // would therefore hang instead of failing quickly.
    const std::string secret = m_dir.file("secret");
    ASSERT_EQ(mkfifo(secret.c_str(), 0600), 0);
    // The entity's system identifier is a file URL naming the FIFO, and the content refers to the
    // entity, so expanding it would need the FIFO opened.
    const svstring xxe = part("xxe.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY xxe SYSTEM \"file://" +
                                             secret + "\">]>\n<r>&xxe;</r>");
    // Load runs on its own thread so that a blocked open cannot stall the test body. Capturing by
    // reference is sound only because loading.get() below waits for the thread before the locals
    // go out of scope.
    auto loading = std::async(std::launch::async, [&] {
        try {
            m_dom.Load(xxe);
            return std::string("loaded");
        } catch (const svXMLException&) {
            return std::string("refused");
        }
    });
    if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Unblock the reader so the test can end.
        int fd = open(secret.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            close(fd);
        ADD_FAILURE() << "the parser opened the external entity";
    }
    // get() waits for the thread in both branches. After a timeout it still needs the FIFO
    // released above.
    EXPECT_EQ(loading.get(), "refused");
}

// Each entity repeats the one before ten times. lol is 30 characters, so lol1 is 300, and lol9 is
// 30 × 10^9 characters. That amount is referenced twice, once in an attribute and once in the
// content.
const char* const kBillionLaughs =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n"
    "<!ENTITY lol \"lollollollollollollollollollol\">\n"
    "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
    "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">\n"
    "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
    "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">\n"
    "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">\n"
    "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">\n"
    "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">\n"
    "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">\n"
    "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">\n"
    "]>\n<lolz a=\"&lol9;\">&lol9;</lolz>";

TEST_F(DOMImplTest, EntityExpansionBombIsRefused)
{
    // The bomb must end in an svXMLException rather than a crash or an exhausted process.
    EXPECT_THROW(m_dom.Load(part("bomb.xml", kBillionLaughs)), svXMLException);
}

// The same part in a child process whose allocations are capped at 64 MiB: an expansion
// attempt would abort the child instead of passing quietly.
TEST(XmlSecurityTest, EntityExpansionBombIsRefusedUnderAllocationCap)
{
    // readlink does not terminate its result, so the read is capped one short of the buffer and
    // the terminator is written at n.
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    const char* inherited = getenv("ASAN_OPTIONS");
    // Appends to any inherited ASAN_OPTIONS so the child keeps them. max_allocation_size_mb is
    // read only by the AddressSanitizer runtime, so without it the child runs uncapped.
    const std::string options = std::string(inherited ? inherited : "") + ":max_allocation_size_mb=64";
    // Reruns this same executable with just the bomb test selected. stderr is merged into the
    // output so the child's failure text is shown.
    const svtrtest::CommandResult r =
        svtrtest::run("ASAN_OPTIONS=" + svtrtest::shellQuote(options) + " " + svtrtest::shellQuote(self) +
                      " --gtest_filter=DOMImplTest.EntityExpansionBombIsRefused 2>&1");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The exit code alone is not enough: a filter that matched no test would also exit 0. So the
    // exact "1 test" pass line is required as well.
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
}

std::string repeated(const std::string& text, unsigned int times)
{
    std::string out;
    // Reserves the final size once; a zero count gives an empty string.
    out.reserve(text.size() * times);
    for (unsigned int i = 0; i < times; ++i)
        out += text;
    return out;
}

// `depth` elements, each inside the one before; `innermost` inside the deepest one.
std::string nestedPart(unsigned int depth, const std::string& name, const std::string& innermost = "")
{
    // The root carries the p namespace declaration and counts as the first level. depth - 1 more
    // elements open inside it, and depth closing tags follow, so depth must be at least 1. For
    // example, nestedPart(3, "a") gives <a xmlns:p="urn:x"><a><a></a></a></a>.
    const std::string root = "<" + name + " xmlns:p=\"urn:x\">";
    return kDecl + root + repeated("<" + name + ">", depth - 1) + innermost + repeated("</" + name + ">", depth);
}

// Parts may nest as deep as the limit and hold any number of elements side by side; one level
// more is refused as a malformed part is, where that level opens: the scanner goes no further.
TEST_F(DOMImplTest, PartsNestedBeyondTheLimitAreRefusedWhereTheyGoTooDeep)
{
    // The cases assume this limit is 1000, since a refusal must name "1000 levels".
    const unsigned int limit = adapter::XercesDOMParser::maxElementDepth;
    struct Case {
        const char* what;
        std::string text;
        bool loads;
    } cases[] = {
        {"as deep as the limit", nestedPart(limit, "a"), true},
        {"prefixed, as deep as the limit, the innermost empty", nestedPart(limit - 1, "p:a", "<p:e/>"), true},
        {"empty elements side by side at the limit", nestedPart(limit - 1, "a", repeated("<e/>", 5000)), true},
        {"elements side by side at the limit", nestedPart(limit - 1, "a", repeated("<e>t</e>", 5000)), true},
        {"one level more", nestedPart(limit + 1, "a"), false},
        {"prefixed, one level more, the innermost empty", nestedPart(limit, "p:a", "<p:e/>"), false},
        {"a hundred thousand levels never closed", kDecl + repeated("<a>", 100000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            adapter::DOMDocument* doc = m_dom.Load(part("deep.xml", c.text));
            EXPECT_TRUE(c.loads) << "loaded";
            EXPECT_NE(doc, nullptr);
        } catch (const svXMLException& e) {
            EXPECT_FALSE(c.loads) << xmltest::narrow(e.description());
            const svstring text = e.description();
            EXPECT_NE(text.find(L"nested more than 1000 levels deep"), svstring::npos) << xmltest::narrow(text);
            // Line 2 holds the elements, at most five characters a start tag beside the root's
            // namespace: the refusal stands at the element one level too deep, well before the
            // closing tags.
            const svstring::size_type at = text.find(L"(line 2, column ");
            ASSERT_NE(at, svstring::npos) << xmltest::narrow(text);
            EXPECT_LE(std::stoul(text.substr(at + 16)), 6u * (limit + 1)) << xmltest::narrow(text);
        }
    }
    // The count starts afresh with each part.
    EXPECT_NE(m_dom.Load(part("again.xml", nestedPart(limit, "a"))), nullptr);
}

TEST_F(DOMImplTest, EachLoadFreesThePreviousDocument)
{
    // The same path is loaded twice, then another part. Each returned document must show the root
    // of the load that produced it.
    const svstring a = part("a.xml", "<a/>");
    EXPECT_STREQ(m_dom.Load(a)->getDocumentElement()->getLocalName(), L"a");
    adapter::DOMDocument* again = m_dom.Load(a);
    EXPECT_STREQ(again->getDocumentElement()->getLocalName(), L"a");
    EXPECT_STREQ(m_dom.Load(part("b.xml", "<b/>"))->getDocumentElement()->getLocalName(), L"b");
}

class AttributeTest : public DOMImplTest {
protected:
    void SetUp() override
    {
        // big is 2^24 + 1, which a float cannot hold exactly. huge exceeds the 32-bit int range.
        // px carries a unit suffix. m_map is the root's own attribute map.
        adapter::DOMDocument* doc = m_dom.Load(part(
            "attrs.xml",
            "<a:blip xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
            " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
            " r:embed=\"rId2\" cx=\"12192000\" big=\"16777217\" frac=\"0.1\" n=\"-42\" px=\"12px\" huge=\"99999999999\"/>"));
        m_root = doc->getDocumentElement();
        m_map = m_root->getAttributes();
    }
    adapter::DOMElement* m_root = nullptr;
    adapter::DOMNamedNodeMap* m_map = nullptr;
};

// An empty namespace argument means the name is matched as written, prefix included. A non-empty
// one means the local name is matched within that namespace. Mixing the two forms finds nothing
// and yields an empty string rather than an exception.
TEST_F(AttributeTest, PrefixedNamesByQualifiedNameOrByNamespace)
{
    const svstring r = OOXMLUtils::svzNS_R;
    EXPECT_EQ(DOMImpl::GetAttributeStringValue(m_map, L"r:embed", L""), L"rId2");
    EXPECT_EQ(DOMImpl::GetAttributeStringValue(m_map, L"embed", r), L"rId2");
    EXPECT_EQ(DOMImpl::GetAttributeStringValue(m_map, L"r:embed", r), L"");
    EXPECT_EQ(DOMImpl::GetAttributeStringValue(m_map, L"embed", L""), L"");
    EXPECT_TRUE(DOMImpl::HasAttribute(m_map, L"embed", r));
    EXPECT_FALSE(DOMImpl::HasAttribute(m_map, L"nothing", L""));
}

TEST_F(AttributeTest, NumbersKeepDoublePrecision)
{
    // Exact comparisons: 0.1 and 16777217 must come out as the same doubles the literals give,
    // which a float path would break.
    EXPECT_EQ(DOMImpl::GetAttributeLDoubleValue(m_map, L"cx", L""), 12192000.0);
    EXPECT_EQ(DOMImpl::GetAttributeLDoubleValue(m_map, L"big", L""), 16777217.0);
    EXPECT_EQ(DOMImpl::GetAttributeLDoubleValue(m_map, L"frac", L""), 0.1);
    EXPECT_EQ(DOMImpl::GetAttributeIntValue(m_map, L"n", L""), -42);
    // Only the leading digits of "12px" are read. "huge" saturates at the largest 32-bit int
    // instead of wrapping.
    EXPECT_EQ(DOMImpl::GetAttributeIntValue(m_map, L"px", L""), 12);
    EXPECT_EQ(DOMImpl::GetAttributeIntValue(m_map, L"huge", L""), 2147483647);
}

TEST_F(AttributeTest, MissingAttributesAndMissingMaps)
{
    // Unlike the string getter, the numeric getters throw for an absent attribute.
    EXPECT_THROW(DOMImpl::GetAttributeIntValue(m_map, L"nothing", L""), UnexpectedStructureException);
    EXPECT_THROW(DOMImpl::GetAttributeLDoubleValue(m_map, L"nothing", L""), UnexpectedStructureException);
    try {
        // The arguments run value, name, namespace. The exception's detail carries the missing
        // name.
        DOMImpl::SetAttributeValue(m_map, L"v", L"nothing", L"");
        ADD_FAILURE() << "an absent attribute was set";
    } catch (const UnexpectedStructureException& e) {
        EXPECT_EQ(e.detail()->description(), L"nothing");
    }
    EXPECT_FALSE(m_root->hasAttribute(L"nothing")) << "SetAttributeValue never creates";
    try {
        // A null map fails a check, and the check's condition text becomes the detail.
        DOMImpl::GetAttribute(nullptr, L"x", L"");
        ADD_FAILURE() << "a null map was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.detail()->description(), L"pAttributes != NULL");
    }
}

TEST_F(AttributeTest, SetAndRemove)
{
    // Set by local name and namespace, then read back through the prefixed name, which shows both
    // refer to the same attribute.
    DOMImpl::SetAttributeValue(m_map, L"rId9", L"embed", OOXMLUtils::svzNS_R);
    EXPECT_STREQ(m_root->getAttribute(L"r:embed"), L"rId9");

    const unsigned long count = m_map->getLength();
    // Removing an absent attribute leaves the map unchanged and throws nothing.
    DOMImpl::RemoveAttribute(m_map, L"absent", L"");
    EXPECT_EQ(m_map->getLength(), count);
    DOMImpl::RemoveAttribute(m_map, L"embed", OOXMLUtils::svzNS_R);
    EXPECT_EQ(m_map->getLength(), count - 1);
    EXPECT_FALSE(m_root->hasAttribute(L"r:embed"));
    // A new attribute may take the released node's place.
    m_root->setAttribute(L"fresh", L"yes");
    EXPECT_EQ(DOMImpl::GetAttributeStringValue(m_map, L"fresh", L""), L"yes");
}

TEST_F(DOMImplTest, WrittenPartReadsBackEquivalent)
{
    // The part mixes a comment, escaped markup characters, multibyte UTF-8 text in an attribute
    // and whitespace under xml:space="preserve". All of these must survive a write and a reread.
    const std::string text =
        kDecl +
        "<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\""
        " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
        "<!-- note --><p:cSld name=\"T&amp;C &lt;1&gt; \xE2\x82\xAC \xF0\x9F\x98\x80\"><a:t xml:space=\"preserve\">"
        "  two  spaces &amp; more\n</a:t><a:t/></p:cSld></p:sld>";
    // The canonical dump is kept as a string before the part is loaded again, so the comparison
    // does not depend on the first document staying alive.
    const std::string before = xmltest::canonicalDump(m_dom.Load(part("in.xml", text)));
    DOMImpl::WriteDomToFile(m_dom.Load(part("in.xml", text)), widePath("out.xml"));
    const std::vector<unsigned char> bytes = svtrtest::readFile(m_dir.file("out.xml"));
    const std::string written(bytes.begin(), bytes.end());
    EXPECT_EQ(written.find("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\""), 0u) << written;
    EXPECT_EQ(xmltest::canonicalDump(m_dom.Load(widePath("out.xml"))), before);
}

TEST_F(DOMImplTest, CreatedDocumentsDeclareTheirNamespace)
{
    // CreateDrawingDocument hands the document to the caller. The scoped pointer releases it
    // through DOMReleaseFunctor when the test ends.
    sv_scoped_ptr_d<adapter::DOMDocument, DOMReleaseFunctor<adapter::DOMDocument> > doc(
        m_dom.CreateDrawingDocument());
    DOMImpl::WriteDomToFile(doc.get(), widePath("drawing.xml"));
    adapter::DOMElement* root = m_dom.Load(widePath("drawing.xml"))->getDocumentElement();
    EXPECT_STREQ(root->getLocalName(), L"wsDr");
    // Writing and rereading must keep the root's namespace, not only its local name.
    EXPECT_EQ(CStrToSvstring(root->getNamespaceURI()), OOXMLUtils::svzNS_XDR);
}

TEST_F(DOMImplTest, FailedWritesThrow)
{
    adapter::DOMDocument* doc = m_dom.Load(part("in.xml", "<a>text</a>"));
    // /dev/full opens but fails every write, so the failure shows up while writing. A path below a
    // regular file cannot be created at all, and a null document fails an earlier check.
    EXPECT_THROW(DOMImpl::WriteDomToFile(doc, L"/dev/full"), IOException);
    EXPECT_THROW(DOMImpl::WriteDomToFile(doc, widePath("in.xml/below")), FileCreateException);
    EXPECT_THROW(DOMImpl::WriteDomToFile(nullptr, widePath("x.xml")), Exception);
}

TEST(XercesStringTest, SixteenBitStringsConvertWholeCharacters)
{
    // XMLCh units are 16-bit. The surrogate pair must become the single wide character in the
    // expected string, and the euro sign passes unchanged.
    const XMLCh text[] = {u'a', 0xD83D, 0xDE00, u'\x20AC', 0};
    EXPECT_EQ(CStrToSvstring(text), svstring(L"a\U0001F600\u20AC"));
    // Null pointers of either character type convert to an empty string.
    EXPECT_EQ(CStrToXercesString(static_cast<const XMLCh*>(nullptr)), L"");
    EXPECT_EQ(CStrToSvstring(static_cast<const wchar_t*>(nullptr)), L"");
    const XMLCh lone[] = {u'x', 0xD800, u'y', 0};
    // A high surrogate with no partner becomes U+FFFD, and the characters around it are kept.
    EXPECT_EQ(CStrToSvstring(lone), svstring(L"x\uFFFDy"));
}

} // namespace
