/*
 * Serves a resource container as a string provider: lookups by key go to a ResFile table, and an
 * enumerator walks that table's insertion-order list. Create makes the table first and hands it to
 * the parser, whose destructor destroys it.
 */
#include "schemaengine/runtime/ResParser.h"

#include "schemaengine/runtime/ResFile.h"
#include "schemaengine/runtime/String.h"

RefPtr<IStringResourceProvider> ResParser::Create() {
    ResFile* table = ResFile_Create(kInitialNames);
    if (table == nullptr) {
        return nullptr;
    }
    ResParser* parser = new ResParser(table);
    if (parser == nullptr) {
        // Without a parser no destructor will release the table, so it is destroyed here.
        ResFile_Destroy(table);
        return nullptr;
    }
    return RefPtr<IStringResourceProvider>(parser);
}

ResParser::~ResParser() { ResFile_Destroy(m_table); }

bool ResParser::LoadFile(const String* path) {
    return path != nullptr && ResFile_LoadFile(m_table, path->get_Text());
}

bool ResParser::LoadMemory(const void* bytes, size_t size) {
    return ResFile_LoadMemory(m_table, bytes, size);
}

RefPtr<String> ResParser::GetString(const String* key) {
    const char* data = nullptr;
    uint32_t length = 0;
    if (!Lookup(key, &data, &length)) {
        return nullptr;
    }
    // The length is passed on as an int, so a block too long for that yields null.
    if (length > static_cast<uint32_t>(INT32_MAX - 1)) {
        return nullptr;
    }
    return String::New(data, 0, static_cast<int>(length));
}

bool ResParser::Lookup(const String* key, const char** data, uint32_t* length) {
    return key != nullptr && ResFile_Lookup(m_table, key->get_Text(), data, length);
}

RefPtr<IStringResourceEnumerator> ResParser::GetEnumerator() {
    return RefPtr<IStringResourceEnumerator>(new ResParserEnumerator(m_table));
}

bool ResParser::SetString(const String*, const String*) { return false; }

RefPtr<String> ResParserEnumerator::get_Value() {
    return String::FromLiteral(m_current == nullptr ? nullptr : m_current->data);
}

RefPtr<String> ResParserEnumerator::get_Key() {
    return String::FromLiteral(m_current == nullptr ? nullptr : m_current->name);
}

bool ResParserEnumerator::MoveNext() {
    if (m_atEnd) {
        return false;
    }
    // m_current is null both before the first entry and after the last. m_atEnd tells the two
    // apart, so calls after the end keep answering false instead of starting again at listHead.
    m_current = m_current == nullptr ? m_table->listHead : m_current->listNext;
    m_atEnd = m_current == nullptr;
    return !m_atEnd;
}

void ResParserEnumerator::Reset() {
    m_current = nullptr;
    m_atEnd = false;
}
