#include "HtmlElement.h"

#include <utility>

const char* const HtmlElement::kPlainName = "plain";

std::string HtmlElement::Attribute(const std::string& name) const
{
    auto it = m_attributes.find(name);
    return it == m_attributes.end() ? std::string() : it->second;
}

HtmlElement::Ptr HtmlElement::Child(std::size_t index) const
{
    return index < m_children.size() ? m_children[index] : Ptr();
}

HtmlElement::Ptr HtmlElement::FindById(const std::string& id) const
{
    // An explicit stack keeps the search off the call stack whatever the tree's depth.
    // Each entry is a child list and the position reached in it.
    std::vector<std::pair<const std::vector<Ptr>*, std::size_t>> stack;
    stack.emplace_back(&m_children, 0);
    while (!stack.empty()) {
        auto& top = stack.back();
        if (top.second >= top.first->size()) {
            stack.pop_back();
            continue;
        }
        const Ptr& child = (*top.first)[top.second++];
        auto it = child->m_attributes.find("id");
        if (it != child->m_attributes.end() && it->second == id)
            return child;
        if (!child->m_children.empty())
            stack.emplace_back(&child->m_children, 0);
    }
    return Ptr();
}

std::string HtmlElement::TextOf() const
{
    const HtmlElement* current = this;
    while (current->m_strValue.empty() && current->m_children.size() == 1 &&
           current->m_children.front()->m_strName == kPlainName)
        current = current->m_children.front().get();
    return current->m_strValue;
}
