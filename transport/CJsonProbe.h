// Checks an answer text for being JSON and for one top-level member, without building a
// tree: the check runs in one pass with a heap stack, so deep nesting or huge texts cost
// no call stack. Stateless and thread-safe.
#pragma once
#include <string>

class CJsonProbe {
public:
    // True when `text` is exactly one JSON value (RFC 8259 grammar, white space around it
    // allowed). `hasMember` is then true when that value is an object with a member whose
    // name (escapes decoded) equals `memberName` byte for byte. False, and `hasMember`
    // false, for anything else.
    static bool Probe(const std::string& text, const std::string& memberName, bool& hasMember);
};
