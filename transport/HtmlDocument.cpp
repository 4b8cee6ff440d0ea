#include "HtmlDocument.h"

#include <utility>

HtmlDocument::HtmlDocument() : m_root(std::make_shared<HtmlElement>()) {}

HtmlDocument::HtmlDocument(HtmlElement::Ptr root)
    : m_root(root ? std::move(root) : std::make_shared<HtmlElement>())
{
}

HtmlElement::Ptr HtmlDocument::FindById(const std::string& id) const
{
    return m_root->FindById(id);
}
