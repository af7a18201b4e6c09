// What the console may show of a request and of a reply: never the value of
// a password or key member ("UserPw", "AdminPw", "Key", "PrivateKey").
// Each function returns a view of its input when that can be shown as it
// is, otherwise a view of storage.
#pragma once

#include <string>
#include <string_view>

namespace gateway {

// The payload is split as the protocol splits a request, but whole (a zero
// byte does not end it here). The JSON object of the third "|" field is
// shown as received when no secret member can be in it, re-written on one
// line without the secret members when one can, and left out when the
// field does not read as a JSON object. Wherever a secret member may be
// written, a "|" inside its value could carry part of it into a
// neighbouring piece, so then only the pieces that cannot hold any of it
// are shown: the two before the field while they are clean themselves, and
// nothing after the field.
std::string_view RedactRequest(std::string_view payload, std::string& storage);

// A reply in the protocol's styled form (one member per line) loses the
// lines of the secret members; the other bytes stay exactly as they are.
// A text not in that form is re-written on one line without them, or shown
// empty when it does not read as a JSON object and names a secret.
std::string_view RedactReply(std::string_view reply, std::string& storage);

}  // namespace gateway
