/*
 * Turns the stored bytes into JSON, reading only a JSONParseError as null.
 */
#include "Api/APIResponse.h"

namespace qelt {

JSONValue APIResponse::json() const
{
    try {
        return JSONValue::fromData(m_data);
    } catch (const JSONParseError&) {
        return JSONValue();
    }
}

} // namespace qelt
