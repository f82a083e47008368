/*
 * Draws random UUIDs as text identifiers for rows and checks a text's length before it is used as
 * one.
 */
#include "settings/registry/row_id.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>

std::string NewRowId() {
    static const char kDigits[] = "0123456789abcdef";
    boost::uuids::uuid id;
    try {
        boost::uuids::random_generator generator; // one generator per identifier
        id = generator();
    } catch (...) {
        return std::string(); // no entropy: the caller's insert fails
    }
    std::string text;
    text.reserve(32);
    for (const uint8_t byte : id) {
        // High half first: 0x0A gives "0a", so 16 bytes fill 32 characters.
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

bool IsRowId(const std::string& id) {
    return id.size() == 32;
}
