/*
 * Appends JSON tokens to one string and works out the commas itself. Whatever starts an element
 * first calls separate(), which looks at the innermost open container and at whether a key was
 * just written. Begin and end calls must pair up, because closing pops the container stack without
 * checking it.
 */
#include "json_writer.h"

#include <cstdio>

namespace palvio::devservice {

void JsonWriter::separate() {
    // The comma, if one was due, went in front of the key, so its value adds none.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_hasElement.empty()) {
        if (m_hasElement.back()) {
            m_out.push_back(',');
        }
        m_hasElement.back() = true;
    }
}

JsonWriter &JsonWriter::beginObject() {
    separate();
    m_out.push_back('{');
    // A new level starts without elements, so its first one gets no comma.
    m_hasElement.push_back(false);
    return *this;
}

JsonWriter &JsonWriter::endObject() {
    m_out.push_back('}');
    m_hasElement.pop_back();
    return *this;
}

JsonWriter &JsonWriter::beginArray() {
    separate();
    m_out.push_back('[');
    m_hasElement.push_back(false);
    return *this;
}

JsonWriter &JsonWriter::endArray() {
    m_out.push_back(']');
    m_hasElement.pop_back();
    return *this;
}

JsonWriter &JsonWriter::key(std::string_view name) {
    separate();
    writeString(name);
    m_out.push_back(':');
    m_afterKey = true;
    return *this;
}

JsonWriter &JsonWriter::value(std::string_view text) {
    separate();
    writeString(text);
    return *this;
}

JsonWriter &JsonWriter::value(const std::optional<std::string> &text) {
    return text ? value(*text) : null();
}

JsonWriter &JsonWriter::value(int64_t number) {
    separate();
    m_out += std::to_string(number);
    return *this;
}

JsonWriter &JsonWriter::value(bool flag) {
    separate();
    m_out += flag ? "true" : "false";
    return *this;
}

JsonWriter &JsonWriter::null() {
    separate();
    m_out += "null";
    return *this;
}

JsonWriter &JsonWriter::members(std::string_view objectText) {
    // Returning before separate() means an empty object leaves no stray comma behind.
    if (objectText.size() <= 2 || objectText.front() != '{' || objectText.back() != '}') {
        return *this;
    }
    separate();
    // Without its braces, {"a":1,"b":2} adds "a":1,"b":2; the inner commas are already there, so
    // one separate() covers the whole run.
    m_out.append(objectText.substr(1, objectText.size() - 2));
    return *this;
}

void JsonWriter::writeString(std::string_view text) {
    m_out.push_back('"');
    size_t plain = 0; // start of the run of characters that need no escape
    for (size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
        // characters.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        m_out.append(text.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"':
            m_out += "\\\"";
            break;
        case '\\':
            m_out += "\\\\";
            break;
        case '\n':
            m_out += "\\n";
            break;
        case '\r':
            m_out += "\\r";
            break;
        case '\t':
            m_out += "\\t";
            break;
        default: {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            m_out += escaped;
        }
        }
    }
    m_out.append(text.data() + plain, text.size() - plain);
    m_out.push_back('"');
}

} // namespace palvio::devservice
