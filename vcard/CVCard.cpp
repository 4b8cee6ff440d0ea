#include "CVCard.h"

const CVCardProperty* CVCard::Find(const std::string& name) const {
    for (const CVCardProperty& property : m_vProperties) {
        if (property.m_strName == name) return &property;
    }
    return nullptr;
}
