#include "transport/CCurl_Util.h"
#include "transport/HtmlReader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

HtmlDocument Read(const std::string& text, HtmlReader* reader = nullptr)
{
    HtmlReader local;
    HtmlReader& r = reader ? *reader : local;
    r.SetEchoWarnings(false);
    return r.Parse(text);
}

// Every node below `element`, for checks over the whole tree (iterative: trees are deep).
std::vector<HtmlElement::Ptr> AllNodes(const HtmlElement::Ptr& element)
{
    std::vector<HtmlElement::Ptr> out, stack{element};
    while (!stack.empty()) {
        auto e = stack.back();
        stack.pop_back();
        out.push_back(e);
        for (const auto& c : e->Children())
            stack.push_back(c);
    }
    return out;
}

std::size_t Depth(const HtmlElement::Ptr& root)
{
    std::size_t best = 0;
    std::vector<std::pair<HtmlElement::Ptr, std::size_t>> stack{{root, 0}};
    while (!stack.empty()) {
        auto [e, d] = stack.back();
        stack.pop_back();
        best = std::max(best, d);
        for (const auto& c : e->Children())
            stack.emplace_back(c, d + 1);
    }
    return best;
}

const char kErrorPage[] =
    "<!DOCTYPE html>\r\n<html>\n<head><title>404</title>\n"
    "<style>h1 { color: red; }</style>\n<script>if (a < b) { x = \"</p>\"; }</script></head>\n"
    "<body>\n<div id=\"top\"><span id=\"x\">a</span></div>\n"
    "<div class=\"outer\"><div id=\"container\">\n\t<h1>Not Found</h1>\n"
    "\t<p>No such page</p>\n</div></div>\n</body>\n</html>\n";

}  // namespace

TEST(HtmlReader, ErrorPageGivesTreeAndTexts)
{
    const HtmlDocument doc = Read(kErrorPage);
    const auto container = doc.FindById("container");
    ASSERT_TRUE(container);
    ASSERT_EQ(container->ChildCount(), 2u);
    const auto h1 = container->Child(0);
    EXPECT_EQ(h1->Name(), "h1");
    ASSERT_EQ(h1->ChildCount(), 1u);
    EXPECT_EQ(h1->Child(0)->Name(), "plain");
    EXPECT_EQ(h1->Child(0)->Value(), "Not Found");
    EXPECT_EQ(h1->TextOf(), "Not Found");
    EXPECT_EQ(container->Child(1)->TextOf(), "No such page");
    EXPECT_EQ(container->Parent()->Attribute("class"), "outer");
    EXPECT_EQ(container->Attribute("missing"), "");
    EXPECT_FALSE(container->HasAttribute("missing"));
    // The earlier subtree with ids is searched first and skipped.
    EXPECT_EQ(doc.FindById("x")->TextOf(), "a");
    EXPECT_EQ(doc.FindById("nothing"), nullptr);
}

TEST(HtmlReader, RawTextElementsKeepTheirContent)
{
    const HtmlDocument doc = Read(kErrorPage);
    const auto head = doc.Root()->Child(0)->Child(0);
    ASSERT_EQ(head->Name(), "head");
    ASSERT_EQ(head->ChildCount(), 3u);
    EXPECT_EQ(head->Child(1)->Value(), "h1 { color: red; }");
    EXPECT_EQ(head->Child(2)->Name(), "script");
    EXPECT_EQ(head->Child(2)->Value(), "if (a < b) { x = \"</p>\"; }");
    EXPECT_EQ(head->Child(2)->ChildCount(), 0u);
}

TEST(HtmlReader, FindByIdSearchesDescendantsInDocumentOrder)
{
    const HtmlDocument doc = Read(
        "<div id=\"a\"><p id=\"dup\">first</p></div><div id=\"dup\"><p id=\"dup\">inner</p></div>");
    EXPECT_EQ(doc.FindById("dup")->TextOf(), "first");
    // On an element, the element itself is not tested.
    const auto second = doc.Root()->Child(1);
    EXPECT_EQ(second->FindById("dup")->TextOf(), "inner");
    EXPECT_EQ(second->FindById("dup")->Name(), "p");
}

TEST(HtmlReader, TextNodesAndWhiteSpace)
{
    struct Row {
        const char* label;
        const char* page;
        std::vector<std::string> childNames;
        std::vector<std::string> childValues;
    };
    const std::vector<Row> rows = {
        {"text with blanks between two elements is a plain child with its blanks",
         "<div><b>x</b>  mid  <i>y</i></div>", {"b", "plain", "i"}, {"", "  mid  ", ""}},
        {"blanks only are a plain child too", "<div><b>x</b>   <i>y</i></div>",
         {"b", "plain", "i"}, {"", "   ", ""}},
        {"line breaks and tabs vanish, blanks stay", "<div>\ta\r\nb c\n</div>", {"plain"}, {"ab c"}},
        {"comments are dropped, the text around them splits", "<div>a<!-- <b>no</b> -->b</div>",
         {"plain", "plain"}, {"a", "b"}},
        {"br with and without a slash is a childless br", "<div>a<br>b<br/>c<br /></div>",
         {"plain", "br", "plain", "br", "plain", "br"}, {"a", "", "b", "", "c", ""}},
        {"other void elements end at their >", "<div><img src=x.png><hr><input type=text></div>",
         {"img", "hr", "input"}, {"", "", ""}},
        {"a self-closed non-void element has no content", "<div><span/>after</div>",
         {"span", "plain"}, {"", "after"}},
    };
    for (const auto& row : rows) {
        const HtmlDocument doc = Read(row.page);
        ASSERT_EQ(doc.Root()->ChildCount(), 1u) << row.label;
        const auto div = doc.Root()->Child(0);
        ASSERT_EQ(div->ChildCount(), row.childNames.size()) << row.label;
        for (std::size_t i = 0; i < row.childNames.size(); ++i) {
            EXPECT_EQ(div->Child(i)->Name(), row.childNames[i]) << row.label << " child " << i;
            EXPECT_EQ(div->Child(i)->Value(), row.childValues[i]) << row.label << " child " << i;
            if (row.childNames[i] == "br") {
                EXPECT_EQ(div->Child(i)->ChildCount(), 0u) << row.label;
            }
        }
    }
    const HtmlDocument blanks = Read("<p><b>x</b>   <i>y</i></p>");
    EXPECT_EQ(blanks.Root()->Child(0)->Child(1)->TextOf(), "   ");
}

TEST(HtmlReader, CharacterReferencesInTextAreDecoded)
{
    struct Row {
        const char* label;
        std::string page;
        std::string text;  // TextOf the first top-level element's first child
    };
    const std::vector<Row> rows = {
        {"a database message from the gateway's page", "<div><p>near &#39;&gt; &#39;b&#39; &amp; &#39;c&#39;&#39;</p></div>",
         "near '> 'b' & 'c''"},
        {"the five named ones and nbsp", "<div><p>&lt;&gt;&amp;&quot;&apos;&nbsp;</p></div>", "<>&\"'\xC2\xA0"},
        {"decimal and hex numbers, to UTF-8", "<div><p>&#65;&#x42;&#X43;&#246;&#x20AC;&#x1F600;</p></div>",
         "ABC\xC3\xB6\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"no character: the replacement character", "<div><p>&#0;&#xD800;&#x110000;</p></div>",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"decoded once: &amp;lt; is the text &lt;", "<div><p>&amp;lt;</p></div>", "&lt;"},
        {"what only looks like a reference stays",
         "<div><p>a & b &amp c &unknown; &#; &#x; &#12a; &#99999999999;</p></div>",
         "a & b &amp c &unknown; &#; &#x; &#12a; &#99999999999;"},
        {"blanks around it stay, as in any text", "<div><p> a&#32;</p></div>", " a "},
    };
    for (const auto& row : rows) {
        const HtmlDocument doc = Read(row.page);
        ASSERT_GE(doc.Root()->ChildCount(), 1u) << row.label;
        EXPECT_EQ(doc.Root()->Child(0)->Child(0)->TextOf(), row.text) << row.label;
    }
    // Text between elements too.
    const HtmlDocument mixed = Read("<p><b>x</b>&lt;y&gt;<i>z</i></p>");
    EXPECT_EQ(mixed.Root()->Child(0)->Child(1)->Value(), "<y>");
    // Script and style content and attribute values are not text: kept as written.
    const HtmlDocument raw = Read("<div id=\"a&amp;b\"><script>x &amp;&amp; y</script></div>");
    EXPECT_EQ(raw.Root()->Child(0)->Attribute("id"), "a&amp;b");
    EXPECT_EQ(raw.Root()->Child(0)->Child(0)->Value(), "x &amp;&amp; y");
}

TEST(HtmlReader, Attributes)
{
    struct Row {
        const char* label;
        const char* tag;
        const char* name;
        const char* value;
    };
    const std::vector<Row> rows = {
        {"double quotes", "<p id=\"container\">", "id", "container"},
        {"single quotes", "<p id='container'>", "id", "container"},
        {"no quotes", "<p id=container>", "id", "container"},
        {"unquoted value ends at a blank", "<p id=container class=c>", "class", "c"},
        {"id= with nothing before the blank is empty", "<p id= class=c>", "id", ""},
        {"a bare name has the empty value", "<p hidden id=x>", "hidden", ""},
        {"quoted value keeps blanks and the other quote", "<p title=\"it's a b\">", "title", "it's a b"},
        {"a later duplicate replaces the earlier", "<p id=a id=b>", "id", "b"},
        {"a slash before > is not part of the value", "<p id=x/>", "id", "x"},
        {"line breaks between attributes are ignored", "<p\nid=x\r\nclass=y>", "class", "y"},
        {"a name pending at the end is kept", "<p id=\"x\" open>", "open", ""},
        {"names are case-sensitive", "<p ID=upper>", "ID", "upper"},
    };
    for (const auto& row : rows) {
        const HtmlDocument doc = Read(std::string(row.tag) + "t</p>");
        ASSERT_EQ(doc.Root()->ChildCount(), 1u) << row.label;
        const auto p = doc.Root()->Child(0);
        EXPECT_TRUE(p->HasAttribute(row.name)) << row.label;
        EXPECT_EQ(p->Attribute(row.name), row.value) << row.label;
    }
    EXPECT_EQ(Read("<p ID=x>t</p>").FindById("x"), nullptr);

    HtmlReader reader;
    const HtmlDocument stray = Read("<p a\"b=1>t</p>", &reader);
    EXPECT_EQ(stray.Root()->Child(0)->Attribute("ab"), "1");
    ASSERT_EQ(reader.Warnings().size(), 1u);
    EXPECT_EQ(reader.Warnings()[0], "WARN : attribute unexpected \"");
}

TEST(HtmlReader, MisnestedAndStrayEndTags)
{
    HtmlReader reader;
    // </div> closes the span that was left open; the div is still closed properly.
    HtmlDocument doc = Read("<div id=d><span>a</div><p>after</p>", &reader);
    ASSERT_EQ(doc.Root()->ChildCount(), 2u);
    const auto div = doc.FindById("d");
    ASSERT_EQ(div->ChildCount(), 1u);
    EXPECT_EQ(div->Child(0)->Name(), "span");
    EXPECT_EQ(div->Child(0)->TextOf(), "a");
    ASSERT_EQ(reader.Warnings().size(), 1u);
    EXPECT_EQ(reader.Warnings()[0], "WARN : element not closed <span> ");

    // An end tag no open element has is skipped inside an element ...
    doc = Read("<div>a</b>c</div>", &reader);
    EXPECT_EQ(doc.Root()->Child(0)->ChildCount(), 2u);
    ASSERT_EQ(reader.Warnings().size(), 1u);
    EXPECT_EQ(reader.Warnings()[0], "WARN : unexpected closed element </b> for <div>");
    // ... and at the top level, as are declarations and processing instructions.
    doc = Read("</x> <?xml version=\"1.0\"?> <!DOCTYPE html> <p id=k>v</p>", &reader);
    EXPECT_EQ(doc.FindById("k")->TextOf(), "v");
    // An end tag with a blank before ">" does not close its element.
    doc = Read("<p id=k>v</p ></p>", &reader);
    EXPECT_EQ(doc.FindById("k")->ChildCount(), 1u);
}

TEST(HtmlReader, IncompletePagesLoseWhatIsOpen)
{
    struct Row {
        const char* label;
        const char* page;
        std::size_t topLevel;
    };
    const std::vector<Row> rows = {
        {"text before the first tag gives an empty document", "Not Found <p id=x>y</p>", 0},
        {"an outer element never closed is lost", "<div id=x><p id=y>t</p>", 0},
        {"closed elements before an open one stay", "<p id=y>t</p><div id=x>", 1},
        {"text ending inside a start tag", "<p id=y>t</p><div id=\"x", 1},
        {"text ending after <", "<p id=y>t</p><", 1},
        {"unterminated comment runs to the end", "<p id=y>t</p><!-- <div id=x></div>", 1},
        {"unterminated script is kept with the rest as text", "<p id=y>t</p><script>a<div id=x>", 2},
        {"empty text", "", 0},
        {"white space only", " \r\n\t ", 0},
    };
    for (const auto& row : rows) {
        const HtmlDocument doc = Read(row.page);
        EXPECT_EQ(doc.Root()->ChildCount(), row.topLevel) << row.label;
        EXPECT_EQ(doc.FindById("x"), nullptr) << row.label;
    }
    // Attribute text ends at the first ">", even inside an unterminated quote.
    EXPECT_EQ(Read("<div id=\"x>z</div>").FindById("x")->TextOf(), "z");
}

TEST(HtmlReader, NulBytesAreOrdinaryCharacters)
{
    const char raw[] = "<div id=\"c\"><p>a\0b</p><p\0>x</p\0></div>";
    const std::string page(raw, sizeof raw - 1);
    const HtmlDocument doc = Read(page);
    const auto c = doc.FindById("c");
    ASSERT_TRUE(c);
    ASSERT_EQ(c->ChildCount(), 2u);
    EXPECT_EQ(c->Child(0)->TextOf(), std::string("a\0b", 3));
    EXPECT_EQ(c->Child(1)->Name(), std::string("p\0", 2));
    const char leading[] = "\0<p id=x>t</p>";
    EXPECT_EQ(Read(std::string(leading, sizeof leading - 1)).Root()->ChildCount(), 0u);
    HtmlReader reader;
    EXPECT_EQ(reader.Parse(nullptr, 10).Root()->ChildCount(), 0u);
}

TEST(HtmlReader, DeepNestingIsCutAtTheLimit)
{
    // 100,000 nested divs: elements stop at the limit, the deeper tags are skipped and
    // the innermost text lands in the element at the limit.
    const int n = 100000;
    std::string page;
    for (int i = 0; i < n; ++i)
        page += "<div>";
    page += "deep";
    for (int i = 0; i < n; ++i)
        page += "</div>";
    page += "<p id=after>next</p>";
    const HtmlDocument doc = Read(page);
    EXPECT_EQ(Depth(doc.Root()), static_cast<std::size_t>(HtmlReader::kMaxDepth) + 1);  // + the text
    HtmlElement::Ptr e = doc.Root()->Child(0);
    for (int d = 1; d < HtmlReader::kMaxDepth; ++d) {
        ASSERT_EQ(e->ChildCount(), 1u) << "depth " << d;
        e = e->Child(0);
    }
    EXPECT_EQ(e->Name(), "div");
    EXPECT_EQ(e->TextOf(), "deep");
    // The end tags of the skipped divs did not close the divs above the limit early.
    EXPECT_EQ(doc.FindById("after")->TextOf(), "next");
    EXPECT_EQ(doc.Root()->ChildCount(), 2u);

    // Unclosed deep nesting: everything is open at the end, so nothing is kept.
    EXPECT_EQ(Read(std::string(50000, '<')).Root()->ChildCount(), 0u);
    std::string open;
    for (int i = 0; i < n; ++i)
        open += "<b>";
    EXPECT_EQ(Read(open).Root()->ChildCount(), 0u);
}

TEST(HtmlReader, SkippedTagsAtTheLimitKeepTheirText)
{
    std::string page;
    for (int i = 0; i < HtmlReader::kMaxDepth; ++i)
        page += "<div>";
    page += "a<span>b<script>c<i></script>d</span>e";
    for (int i = 0; i < HtmlReader::kMaxDepth; ++i)
        page += "</div>";
    const HtmlDocument doc = Read(page);
    HtmlElement::Ptr e = doc.Root();
    for (int d = 0; d < HtmlReader::kMaxDepth; ++d)
        e = e->Child(0);
    std::string text;
    for (const auto& c : e->Children())
        text += c->Value() + "|";
    EXPECT_EQ(text, "a|b|c<i>d|e|");
}

TEST(HtmlReader, HostileBytesNeverBreakIt)
{
    // Fuzz: random buffers biased towards markup characters, and every truncation and
    // single-byte corruption of a real page. The checks: no crash, no read past the end
    // (run under the sanitizer build), and a tree whose links are consistent.
    std::mt19937 rng(20250108);
    const char alphabet[] = "<>/!-=\"' \t\r\nabcdipvsty?\0";
    HtmlReader reader;
    reader.SetEchoWarnings(false);
    auto check = [&](const std::string& text) {
        const HtmlDocument doc = reader.Parse(text.data(), text.size());
        for (const auto& node : AllNodes(doc.Root())) {
            for (const auto& child : node->Children())
                ASSERT_EQ(child->Parent(), node);
            ASSERT_LE(node->Value().size(), text.size());
        }
        ASSERT_LE(Depth(doc.Root()), static_cast<std::size_t>(HtmlReader::kMaxDepth) + 1);
        doc.FindById("container");
    };
    for (int i = 0; i < 3000; ++i) {
        std::string text(rng() % 300, '\0');
        for (char& c : text)
            c = (rng() % 4 == 0) ? static_cast<char>(rng()) : alphabet[rng() % (sizeof alphabet - 1)];
        check(text);
    }
    const std::string page = kErrorPage;
    for (std::size_t cut = 0; cut <= page.size(); ++cut)
        check(page.substr(0, cut));
    for (std::size_t at = 0; at < page.size(); ++at) {
        std::string corrupt = page;
        corrupt[at] = static_cast<char>(rng());
        check(corrupt);
    }
    EXPECT_LE(reader.Warnings().size(), HtmlReader::kMaxWarnings);
}

TEST(HtmlReader, WarningsAreCapped)
{
    std::string page = "<div>";
    for (int i = 0; i < 500; ++i)
        page += "</x>";
    page += "</div>";
    HtmlReader reader;
    Read(page, &reader);
    EXPECT_EQ(reader.WarningCount(), 500u);
    EXPECT_EQ(reader.Warnings().size(), HtmlReader::kMaxWarnings);
}

TEST(ReplyEnvelope, ChildTextsOfTheElementWithTheId)
{
    const std::string five = "<div id=container><p>1</p><p>2</p><p>3</p><p>4</p><p>5</p></div>";
    struct Row {
        const char* label;
        std::string answer;
        const char* id;
        int limit;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"limit of three", five, "container", 3, "1\r\n2\r\n3\r\n"},
        {"no limit", five, "container", -1, "1\r\n2\r\n3\r\n4\r\n5\r\n"},
        {"empty children count towards the limit", "<div id=m><p></p><br><p>3</p><p>4</p></div>", "m", 3,
         "3\r\n"},
        {"a child with several children has no text", "<div id=m><p><b>a</b><i>b</i></p><p>c</p></div>", "m",
         3, "c\r\n"},
        {"only text children are followed, not a lone element", "<div id=m><p><b>deep</b></p><p>x</p></div>",
         "m", 3, "x\r\n"},
        {"blanks-only text is kept", "<div id=m><b>x</b>   <i>y</i></div>", "m", 3, "x\r\n   \r\ny\r\n"},
        {"element without children", "<div id=m></div>", "m", 3, ""},
        {"id differs in case", five, "Container", 3, "Known Error From Remote Server!"},
        {"empty answer", "", "container", -1, "Known Error From Remote Server!"},
        {"not HTML", "curl: (7) Failed to connect", "container", -1, "Known Error From Remote Server!"},
        {"outer element never closed", "<html><div id=container><p>1</p></div>", "container", 3,
         "Known Error From Remote Server!"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CCurl_Util::ReplyEnvelope(row.answer, row.id, row.limit), row.expected) << row.label;
}
