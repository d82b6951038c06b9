// The wide-string DOM facade: facade identity, live reads, and facades that never outlive
// the library object they stand for.
#include "TestSupport.h"
#include "XmlTestSupport.h"
#include "package/OOXMLUtils.h"
#include "package/xml/AdapterFactoryRegistry.h"
#include "package/xml/DOMDocumentAdapter.h"
#include "package/xml/DOMImpl.h"
#include "package/xml/DOMImplementationAdapter.h"
#include "package/xml/DOMImplementationRegistryAdapter.h"
#include "package/xml/DOMNamedNodeMapAdapter.h"
#include "package/xml/DOMNodeAdapter.h"
#include "package/xml/DOMNodeListAdapter.h"
#include "package/xml/XMLPlatform.h"
#include "package/xml/XMLStrings.h"
#include "package/xml/sv_scoped_ptr_d.h"

#include <gtest/gtest.h>

using namespace svtrengine;

namespace {

// Two pic elements: the first has a text node, a child element and an r:embed attribute; the
// second has only an id.
const char* const kSlide =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<p:pic id=\"1\" r:embed=\"rId7\">caption<p:x/></p:pic>"
    "<p:pic id=\"2\"/>"
    "</p:sld>";

class DOMFacadeTest : public ::testing::Test {
protected:
    // Writes the text as a file in the fixture's scratch folder and returns the document that
    // m_dom loads from it.
    adapter::DOMDocument* load(const std::string& name, const std::string& text)
    {
        return m_dom.Load(xmltest::writePart(m_dir.path(), name, text));
    }
    svtrtest::ScopedTempDir m_dir;
    DOMImpl m_dom;
};

// The root reached from the document, from the registry by its library node, and through a child's
// parent must be the same pointer. The same holds for an attribute's owner element.
TEST_F(DOMFacadeTest, OneFacadePerLibraryObjectWhateverTheEntryPoint)
{
    adapter::DOMDocument* doc = load("a.xml", kSlide);
    adapter::DOMElement* root = doc->getDocumentElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(adapter::AdapterFactoryRegistry::create(static_cast<xercesc::DOMNode*>(root->xercesElement())), root);
    EXPECT_EQ(root->getChildNodes()->item(0)->getParentNode(), root);

    adapter::DOMNode* pic = root->getElementsByTagName(L"p:pic")->item(0);
    ASSERT_NE(pic, nullptr);
    adapter::DOMNode* attr = pic->getAttributes()->getNamedItem(L"id");
    ASSERT_NE(attr, nullptr);
    // Node type 2 is the DOM attribute type; 3, below, is the text type.
    EXPECT_EQ(attr->getNodeType(), 2);
    ASSERT_NE(dynamic_cast<adapter::DOMAttr*>(attr), nullptr);
    EXPECT_EQ(static_cast<adapter::DOMAttr*>(attr)->getOwnerElement(), pic);
}

TEST_F(DOMFacadeTest, NodeOperations)
{
    adapter::DOMDocument* doc = load("a.xml", kSlide);
    adapter::DOMElement* root = doc->getDocumentElement();
    adapter::DOMNodeList* pics = doc->getElementsByTagNameNS(OOXMLUtils::svzNS_P, L"pic");
    ASSERT_EQ(pics->getLength(), 2u);
    // An index equal to the length is out of range and gives null, not an exception.
    EXPECT_EQ(pics->item(pics->getLength()), nullptr);

    adapter::DOMElement* first = static_cast<adapter::DOMElement*>(pics->item(0));
    adapter::DOMNode* text = first->getChildNodes()->item(0);
    EXPECT_EQ(text->getNodeType(), 3);
    EXPECT_EQ(text->getAttributes(), nullptr);
    EXPECT_EQ(first->getAttributes()->getLength(), 2u);
    // The first pic has two attributes, id and r:embed, so index 2 is past the end.
    EXPECT_EQ(first->getAttributes()->item(2), nullptr);

    // The node value survives getLocalName and is replaced by the next getNodeValue.
    const wchar_t* value = text->getNodeValue();
    // The result is ignored on purpose: the call shows that another getter does not invalidate the
    // pointer returned by getNodeValue.
    text->getLocalName();
    EXPECT_STREQ(value, L"caption");
    text->setNodeValue(L"changed");
    EXPECT_STREQ(text->getNodeValue(), L"changed");
    EXPECT_STREQ(first->getLocalName(), L"pic");
    // An element's node value reads as an empty string, not null.
    EXPECT_STREQ(first->getNodeValue(), L"");
    EXPECT_EQ(adapter::toWide(first->getNamespaceURI()), OOXMLUtils::svzNS_P);

    // A null reference child appends; insertBefore a reference child puts it first.
    adapter::DOMElement* added = doc->createElementNS(OOXMLUtils::svzNS_P, L"p:added");
    EXPECT_EQ(root->insertBefore(added, nullptr), added);
    adapter::DOMElement* front = doc->createElement(L"front");
    root->insertBefore(front, root->getChildNodes()->item(0));
    adapter::DOMNodeList* children = root->getChildNodes();
    EXPECT_EQ(children->item(0), front);
    EXPECT_EQ(children->item(children->getLength() - 1), added);

    adapter::DOMElement* replacement = doc->createElement(L"replacement");
    // replaceChild returns the node that was taken out, and the replacement takes its place at
    // index 0.
    EXPECT_EQ(root->replaceChild(replacement, front), front);
    EXPECT_EQ(root->getChildNodes()->item(0), replacement);
    EXPECT_EQ(root->removeChild(replacement), replacement);
    EXPECT_EQ(replacement->getParentNode(), nullptr);

    // This replaces the caption and the p:x child. hasChildNodes stays true because of the new
    // text node.
    first->setTextContent(L"only text");
    EXPECT_EQ(adapter::toWide(first->getTextContent()), L"only text");
    EXPECT_FALSE(doc->createElement(L"empty")->hasChildNodes());
    EXPECT_TRUE(first->hasChildNodes());
}

TEST_F(DOMFacadeTest, AttributesAreReadLive)
{
    adapter::DOMDocument* doc = load("a.xml", kSlide);
    adapter::DOMElement* pic = static_cast<adapter::DOMElement*>(doc->getElementsByTagName(L"p:pic")->item(0));
    const wchar_t* before = pic->getAttribute(L"id");
    EXPECT_STREQ(before, L"1");
    EXPECT_STREQ(pic->getAttribute(L"absent"), L"");
    EXPECT_FALSE(pic->hasAttribute(L"absent"));

    // Changed through the element, through the attribute node and by removal: every read sees it.
    pic->setAttribute(L"id", L"1000");
    EXPECT_STREQ(pic->getAttribute(L"id"), L"1000");
    // The attribute node reached through the map writes to the same value that getAttribute reads.
    static_cast<adapter::DOMAttr*>(pic->getAttributes()->getNamedItem(L"id"))->setValue(L"7");
    EXPECT_STREQ(pic->getAttribute(L"id"), L"7");
    pic->setAttribute(L"absent", L"now here");
    EXPECT_STREQ(pic->getAttribute(L"absent"), L"now here");
    // Three writes later, the pointer from the first read still holds "1".
    EXPECT_STREQ(before, L"1") << "characters handed out earlier stay valid";

    adapter::DOMAttr* embed =
        static_cast<adapter::DOMAttr*>(pic->getAttributes()->getNamedItemNS(OOXMLUtils::svzNS_R, L"embed"));
    ASSERT_NE(embed, nullptr);
    EXPECT_TRUE(pic->hasAttributeNS(OOXMLUtils::svzNS_R, L"embed"));
    // After removal the node has no owner element, and neither the namespace lookup nor the
    // qualified name finds it any more.
    EXPECT_EQ(pic->removeAttributeNode(embed), embed);
    EXPECT_EQ(embed->getOwnerElement(), nullptr);
    EXPECT_FALSE(pic->hasAttributeNS(OOXMLUtils::svzNS_R, L"embed"));
    EXPECT_STREQ(pic->getAttribute(L"r:embed"), L"");
}

// Regression: facades were found by address only, so a part loaded after another could be
// served the first part's facade, with its cached attribute values.
TEST_F(DOMFacadeTest, ReloadNeverServesTheFormerDocumentsFacades)
{
    // Counts are compared against this baseline, because facades from earlier tests may still be
    // registered.
    const std::size_t baseline = adapter::AdapterFactoryRegistry::size();
    adapter::DOMElement* first = load("a.xml", "<r a=\"first\"><c/></r>")->getDocumentElement();
    EXPECT_STREQ(first->getAttribute(L"a"), L"first");
    // This creates a facade for the first document's child and its attribute map. None of them may
    // remain once the second part is loaded.
    first->getChildNodes()->item(0)->getAttributes();

    adapter::DOMElement* second = load("b.xml", "<r a=\"second\"><c/></r>")->getDocumentElement();
    EXPECT_STREQ(second->getAttribute(L"a"), L"second");
    // Only the second document's facades remain: the document and its root.
    EXPECT_EQ(adapter::AdapterFactoryRegistry::size(), baseline + 2);
}

// The library recycles a released node's memory for the next node of its kind: the facade of
// the released node must not come back for the new one.
TEST_F(DOMFacadeTest, ReleasedNodeAddressReusedGetsFreshFacade)
{
    adapter::DOMDocument* doc = load("a.xml", "<r/>");
    adapter::DOMElement* root = doc->getDocumentElement();
    adapter::DOMElement* old = doc->createElement(L"e");
    old->setAttribute(L"v", L"old");
    root->appendChild(old);
    EXPECT_STREQ(old->getAttribute(L"v"), L"old");
    const xercesc::DOMElement* oldAddress = old->xercesElement();
    // removeChild hands back the facade. release frees the library node, which leaves its memory
    // free for the next element the library creates.
    root->removeChild(old)->release();

    adapter::DOMElement* fresh = doc->createElement(L"e");
    fresh->setAttribute(L"v", L"new");
    // If the library did not reuse the address, the test stops here, since it would prove nothing.
    ASSERT_EQ(fresh->xercesElement(), oldAddress) << "precondition: the library reused the address";
    EXPECT_STREQ(fresh->getAttribute(L"v"), L"new");
}

TEST_F(DOMFacadeTest, CreatedDocumentReleaseDropsItsFacades)
{
    const std::size_t baseline = adapter::AdapterFactoryRegistry::size();
    {
        DOMImpl dom;
        // The scoped pointer releases the document at the closing brace through DOMReleaseFunctor.
        // The return to the baseline shows that the root, the appended child and the child list
        // were dropped with it.
        sv_scoped_ptr_d<adapter::DOMDocument, DOMReleaseFunctor<adapter::DOMDocument> > doc(
            dom.CreateDrawingRelsDocument());
        ASSERT_TRUE(static_cast<bool>(doc));
        adapter::DOMElement* root = doc->getDocumentElement();
        EXPECT_STREQ(root->getLocalName(), L"Relationships");
        root->appendChild(doc->createElement(L"Relationship"));
        root->getChildNodes();
    }
    EXPECT_EQ(adapter::AdapterFactoryRegistry::size(), baseline);

    sv_scoped_ptr_d<adapter::DOMDocument, DOMReleaseFunctor<adapter::DOMDocument> > empty(nullptr);
    EXPECT_FALSE(static_cast<bool>(empty));
    // Dereferencing an empty scoped pointer throws the engine's Exception instead of following
    // null.
    EXPECT_THROW(empty->getDocumentElement(), Exception);
}

// The descendants an element lists are the ones the library's own list of the element gives,
// in its order, for plain and namespace names and their wildcards, and stay live.
TEST_F(DOMFacadeTest, DescendantListsAreTheLibrarysLiveLists)
{
    // Descendants, not counting the root: p:pic ×3, a:blip ×2, a:pic, unprefixed pic, and a:grp,
    // which is eight in all. That gives 3 for urn:p pic, 5 for any pic and 4 for urn:a.
    adapter::DOMDocument* doc = load("a.xml",
                                     "<p:sld xmlns:p=\"urn:p\" xmlns:a=\"urn:a\"><p:pic><a:blip/><p:pic/>"
                                     "<a:pic/></p:pic><pic/><a:grp><p:pic><a:blip/></p:pic></a:grp></p:sld>");
    adapter::DOMElement* root = doc->getDocumentElement();
    xercesc::DOMElement* library = root->xercesElement();
    // Lists are compared by library node address, element by element. The result is a count, or
    // "differ", so a mismatch shows in the failure text.
    auto same = [](adapter::DOMNodeList* ours, xercesc::DOMNodeList* theirs) {
        std::vector<const void*> a, b;
        for (unsigned long i = 0; i < ours->getLength(); ++i)
            a.push_back(ours->item(i)->xercesNode());
        for (XMLSize_t i = 0; i < theirs->getLength(); ++i)
            b.push_back(theirs->item(i));
        return a == b ? std::to_string(a.size()) + " alike" : "differ";
    };
    struct Case {
        const wchar_t* ns;
        const wchar_t* name;
        const char* expected;
    } cases[] = {
        {L"urn:p", L"pic", "3 alike"}, {L"urn:a", L"pic", "1 alike"}, {L"", L"pic", "1 alike"},
        {L"*", L"pic", "5 alike"},     {L"urn:a", L"*", "4 alike"},   {L"*", L"*", "8 alike"},
        {L"urn:p", L"none", "0 alike"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(xmltest::narrow(c.ns) + " " + xmltest::narrow(c.name));
        EXPECT_EQ(c.expected, same(root->getElementsByTagNameNS(c.ns, c.name),
                                   library->getElementsByTagNameNS(adapter::XMLChString(c.ns),
                                                                   adapter::XMLChString(c.name))));
    }
    // Plain names are qualified names.
    const std::pair<const wchar_t*, const char*> plain[] = {
        {L"p:pic", "3 alike"}, {L"pic", "1 alike"}, {L"*", "8 alike"}, {L"blip", "0 alike"}};
    // Plain names match the qualified name. "pic" finds only the unprefixed element, and "blip"
    // finds nothing because both blips are written a:blip.
    for (const auto& c : plain) {
        SCOPED_TRACE(xmltest::narrow(c.first));
        EXPECT_EQ(c.second, same(root->getElementsByTagName(c.first),
                                 library->getElementsByTagName(adapter::XMLChString(c.first))));
    }

    // One list per name and namespace, found again; another name or namespace is another list.
    adapter::DOMNodeList* pics = root->getElementsByTagNameNS(L"urn:p", L"pic");
    // Asking again with the same namespace and name gives back the very same list facade.
    EXPECT_EQ(pics, root->getElementsByTagNameNS(L"urn:p", L"pic"));
    EXPECT_NE(pics, root->getElementsByTagNameNS(L"urn:a", L"pic"));
    EXPECT_NE(pics, root->getElementsByTagName(L"pic"));

    // Live: a picture added deep down or removed shows at once, in document order.
    adapter::DOMElement* group =
        static_cast<adapter::DOMElement*>(root->getElementsByTagNameNS(L"urn:a", L"grp")->item(0));
    ASSERT_EQ(3u, pics->getLength());
    adapter::DOMElement* added = doc->createElementNS(L"urn:p", L"p:pic");
    // getFirstChild returns the library node, so the registry supplies its facade for
    // insertBefore. The new pic goes before the group's own p:pic and becomes item 2 in document
    // order.
    group->insertBefore(added, group->getFirstChild() ? adapter::AdapterFactoryRegistry::create(group->getFirstChild())
                                                      : nullptr);
    ASSERT_EQ(4u, pics->getLength());
    EXPECT_EQ(added, pics->item(2));
    adapter::DOMNode* first = pics->item(0);
    // Removing the outer p:pic takes its nested p:pic with it, so four becomes two and the added
    // one moves to the front.
    root->removeChild(first)->release();
    EXPECT_EQ(2u, pics->getLength());
    EXPECT_EQ(added, pics->item(0));
}

// Releasing a node drops the facades of its subtree and of the lists and maps obtained from
// them, and no other.
TEST_F(DOMFacadeTest, ReleaseDropsTheSubtreesFacadesOnly)
{
    adapter::DOMDocument* doc = load("a.xml", "<r><a><b x=\"1\"/></a><c y=\"2\"/></r>");
    adapter::DOMElement* root = doc->getDocumentElement();
    const std::size_t before = adapter::AdapterFactoryRegistry::size();
    // This query and the one for c each give root a list facade; these are root's two lists in the
    // count below.
    adapter::DOMElement* a = static_cast<adapter::DOMElement*>(root->getElementsByTagName(L"a")->item(0));
    adapter::DOMElement* c = static_cast<adapter::DOMElement*>(root->getElementsByTagName(L"c")->item(0));
    adapter::DOMNodeList* cList = c->getElementsByTagName(L"*");
    adapter::DOMNamedNodeMap* cMap = c->getAttributes();
    adapter::DOMElement* b = static_cast<adapter::DOMElement*>(a->getElementsByTagName(L"b")->item(0));
    b->getAttributes()->getNamedItem(L"x");
    a->getChildNodes();
    // root: two lists; a: the element, two lists; b: the element, its map and attribute; c:
    // the element, a list and its map.
    EXPECT_EQ(before + 11, adapter::AdapterFactoryRegistry::size());

    // Releasing a drops its three facades and b's three. 11 − 6 leaves 5: root's two lists and c's
    // three.
    root->removeChild(a)->release();
    EXPECT_EQ(before + 5, adapter::AdapterFactoryRegistry::size());
    // c's element, list and map come back as the same pointers, and no new facade is registered.
    EXPECT_EQ(c, adapter::AdapterFactoryRegistry::create(c->xercesElement()));
    EXPECT_EQ(cList, c->getElementsByTagName(L"*"));
    EXPECT_EQ(cMap, c->getAttributes());
    EXPECT_EQ(before + 5, adapter::AdapterFactoryRegistry::size());
}

// The Core implementation facade is not dropped by a registry clear; it comes back as the same
// pointer. An unknown feature gives null.
TEST(DOMRegistryTest, ImplementationFacadeIsStableAcrossClear)
{
    adapter::DOMImplementation* core = adapter::DOMImplementationRegistry::getDOMImplementation(L"Core");
    ASSERT_NE(core, nullptr);
    adapter::AdapterFactoryRegistry::clear();
    EXPECT_EQ(adapter::DOMImplementationRegistry::getDOMImplementation(L"Core"), core);
    EXPECT_EQ(adapter::DOMImplementationRegistry::getDOMImplementation(L"NoSuchFeature"), nullptr);
}

TEST(DOMRegistryTest, ParserWithoutDocumentGivesNull)
{
    // A parser that has parsed nothing yields a null document rather than an empty facade.
    adapter::XercesDOMParser parser;
    EXPECT_EQ(parser.getDocument(), nullptr);
}

// Starts are counted; the library can stop and start again, and the DOM keeps working with
// fresh implementation objects.
TEST(XMLPlatformTest, CountedStartAndRestart)
{
    // The global environment has already started the library at least once.
    const int held = xmlLibraryUseCount();
    ASSERT_GE(held, 1);
    initializeXMLLibrary();
    EXPECT_EQ(xmlLibraryUseCount(), held + 1);
    // held + 1 stops bring the count to zero. One more stop at zero leaves it at zero.
    terminateXMLLibrary();
    for (int i = 0; i < held; ++i)
        terminateXMLLibrary();
    EXPECT_EQ(xmlLibraryUseCount(), 0);
    terminateXMLLibrary();
    EXPECT_EQ(xmlLibraryUseCount(), 0);
    // The original count is restored so that the environment's TearDown still balances.
    for (int i = 0; i < held; ++i)
        initializeXMLLibrary();

    // After the restart, a new DOMImpl builds a drawing document, which shows the fresh
    // implementation objects work.
    DOMImpl dom;
    sv_scoped_ptr_d<adapter::DOMDocument, DOMReleaseFunctor<adapter::DOMDocument> > doc(dom.CreateDrawingDocument());
    EXPECT_STREQ(doc->getDocumentElement()->getLocalName(), L"wsDr");
}

} // namespace
