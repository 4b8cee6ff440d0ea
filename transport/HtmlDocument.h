// A page read by HtmlReader: a nameless root element whose children are the page's
// top-level elements. Copies share the same tree.
#pragma once
#include <string>

#include "HtmlElement.h"

class HtmlDocument {
public:
    // An empty document (a root without children).
    HtmlDocument();
    // A document over `root`; a null root gives an empty document.
    explicit HtmlDocument(HtmlElement::Ptr root);

    // Never null.
    const HtmlElement::Ptr& Root() const { return m_root; }
    // The first element of the page whose id attribute equals `id`, or null.
    HtmlElement::Ptr FindById(const std::string& id) const;

private:
    HtmlElement::Ptr m_root;
};
