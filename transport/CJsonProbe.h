// Checks an answer text for being JSON and for one top-level member, without building a
// tree: the check runs in one pass with a heap stack, so deep nesting or huge texts cost
// no call stack. Nesting deeper than kMaxDepth is refused, so that no later reader of an
// accepted text (the property tree's recursive parser among them) can exhaust its stack.
// Stateless and thread-safe.
#pragma once
#include <string>

class CJsonProbe {
public:
    // Deepest nesting of objects and arrays accepted (the outermost value is level 1).
    static constexpr int kMaxDepth = 256;

    // True when `text` is exactly one JSON value (RFC 8259 grammar, white space around it
    // allowed) nested at most kMaxDepth levels. `hasMember` is then true when that value is
    // an object with a member whose name (escapes decoded) equals `memberName` byte for
    // byte. False, and `hasMember` false, for anything else; `tooDeep` (when given) then
    // tells whether the nesting limit was the reason.
    static bool Probe(const std::string& text, const std::string& memberName, bool& hasMember,
                      bool* tooDeep = nullptr);
};
