// The "string" property type: names, comments, URLs, e-mail addresses, file extensions, hex
// strings and passwords. It limits the length (in bytes), can restrict the text to one rule or
// refuse reserved words, can normalise white space, and has rules of its own for naming objects.
#pragma once

#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/schema/NodeClassProperty.h"


// Text rules.
inline constexpr uint32_t kTextRuleNone = 0;
inline constexpr uint32_t kTextRuleReservedWords = 1;
inline constexpr uint32_t kTextRuleIdentifier = 2;
inline constexpr uint32_t kTextRuleUrl = 3;
inline constexpr uint32_t kTextRuleEmail = 4;
inline constexpr uint32_t kTextRuleEmailWildcard = 5;
inline constexpr uint32_t kTextRuleFileExtension = 6;
inline constexpr uint32_t kTextRuleHex = 7;

// White-space rules.
inline constexpr uint32_t kWhiteSpaceNone = 0;
inline constexpr uint32_t kWhiteSpaceReplace = 1;
inline constexpr uint32_t kWhiteSpaceCollapse = 2;

class NodeClassPropertyString : public NodeClassProperty {
    ENGINE_OBJECT(NodeClassPropertyString)

public:
    static constexpr uint32_t kDefaultMaxLength = 20000;

    explicit NodeClassPropertyString(NodeClass* owner) : NodeClassProperty(owner) {}

    // The words of a reserved-word set (name without regard to case), ending in null; null
    // for an unknown name.
    static const char* const* GetReservedWordSet(const String* name) noexcept;

    int32_t CompareValue(const Object* a, const Object* b) const override;
    bool ParseValue(const String* text, NodeSet* document, NodeProperty* property,
                    RefPtr<Object>* out, int32_t instance, RefPtr<Error>* error) const override;
    bool CheckSingleValue(const Object* value, NodeSet* document, NodeProperty* property,
                          RefPtr<Error>* error) const override;
    bool ReadTypeAttributes(NodeParser* parser, PropertyLoadRecord* record,
                            RefPtr<Error>* error) override;
    RefPtr<NodeClassProperty> Clone(NodeClass* owner) const override;
    bool CanBeDN(RefPtr<Error>* error) const override;
    RefPtr<String> GetValueTypeName() const override;
    RefPtr<String> GetTypeDisplayName() const override;
    RefPtr<Object> CopyValue(Object* value) const override;
    RefPtr<String> ValueTextForMessage(const Object* value) const override;

    // The words of every reserved-word set as a script array literal; "null" without sets.
    RefPtr<String> GetReservedWordsScript() const;

    uint32_t get_TextRule() const noexcept { return m_textRule; }
    StringCollection* get_ReservedWordSets() const noexcept { return m_reservedWordSets; }
    uint32_t get_MinLength() const noexcept { return m_minLength; }
    uint32_t get_MaxLength() const noexcept { return m_maxLength; }
    bool get_Password() const noexcept { return m_password; }
    uint32_t get_WhiteSpaceRule() const noexcept { return m_whiteSpace; }

protected:
    ~NodeClassPropertyString() override;

private:
    bool IsReservedWord(const String* text) const;

    uint32_t m_textRule = kTextRuleNone;
    RefPtr<StringCollection> m_reservedWordSets;
    uint32_t m_minLength = 0;
    uint32_t m_maxLength = kDefaultMaxLength;
    bool m_password = false;
    uint32_t m_whiteSpace = kWhiteSpaceNone;
};
