// One node of a page read by HtmlReader: a tag with its attributes and children, a text
// node (named "plain"), or the nameless root of an HtmlDocument. Elements are shared by
// reference counting between their parent's child list and any other holder; the parent
// link does not own. Only HtmlReader builds trees; readers of a finished tree may share it
// between threads as long as nobody changes it.
#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

class HtmlElement {
public:
    using Ptr = std::shared_ptr<HtmlElement>;

    // The name of text nodes.
    static const char* const kPlainName;  // "plain"

    explicit HtmlElement(std::string name = std::string()) : m_strName(std::move(name)) {}

    // Tag name as written; "plain" for a text node; empty for the document root.
    const std::string& Name() const { return m_strName; }
    // The element's own text (text nodes, and the content of script/noscript/style).
    const std::string& Value() const { return m_strValue; }
    const std::map<std::string, std::string>& Attributes() const { return m_attributes; }
    // The attribute's value; empty when the element has no such attribute.
    std::string Attribute(const std::string& name) const;
    bool HasAttribute(const std::string& name) const { return m_attributes.count(name) != 0; }

    // Children in document order.
    const std::vector<Ptr>& Children() const { return m_children; }
    std::size_t ChildCount() const { return m_children.size(); }
    // The child at `index`, or null when there is none.
    Ptr Child(std::size_t index) const;
    // The parent, or null for a root (or when the tree it belonged to is gone).
    Ptr Parent() const { return m_parent.lock(); }

    // The first descendant (depth-first, document order; the element itself is not tested)
    // whose id attribute equals `id` exactly, or null.
    Ptr FindById(const std::string& id) const;
    // Follows single "plain" children while the value is empty and returns the value
    // reached: the text of a tag that holds nothing but one piece of text.
    std::string TextOf() const;

private:
    friend class HtmlReader;

    std::string m_strName;
    std::string m_strValue;
    std::map<std::string, std::string> m_attributes;
    std::weak_ptr<HtmlElement> m_parent;
    std::vector<Ptr> m_children;
};
