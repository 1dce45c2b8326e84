/*
 * Carries a raw 8.x block through the model: the constructor stores its lines, Parse leaves them
 * uninterpreted, and Write puts them out between GetHeader and the inherited footer, verbatim as
 * text or inside comments as XML.
 */
#include "cfgmodel/core/CFWCfgPlainTextSect.h"

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgXml.h"

CFWCfgPlainTextSect::CFWCfgPlainTextSect(CFWCfg* document, const char* name, const char* after,
                                         const char* text)
    : CFWCfgSect(document, nullptr), m_after(after), m_text(text)
{
    CString trimmed(name);
    trimmed.Trim();
    SetName(trimmed);
    // A blank-only value becomes empty here, so GetHeader leaves out the AFTER part.
    m_after.Trim();
}

CFWCfgPlainTextSect::~CFWCfgPlainTextSect() = default;

CFWCfgSect* CFWCfgPlainTextSect::FindByName(const char*, bool) { return nullptr; }

bool CFWCfgPlainTextSect::Parse() { return true; }

CString CFWCfgPlainTextSect::GetHeader(int flags)
{
    bool xml = (flags & CFGWRITE_XML) != 0;
    CString header = xml ? "<!-- " : "";
    CString name = xml ? XmlCommentText(GetSectionName()) : GetSectionName();
    // Name "A" with m_after "B" gives "A PLAINTEXT AFTER B".
    header += name + " PLAINTEXT";
    if (!m_after.IsEmpty())
        header += CString(" AFTER ") + (xml ? XmlCommentText(m_after) : m_after);
    if (xml)
        header += " -->";
    header += "\r\n";
    return header;
}

bool CFWCfgPlainTextSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    if (!GetDocument())
        return true;
    // The join puts this document at the front if absent and returns the last one: an empty list
    // gives own = true, a list ending in another document drops header and footer.
    bool own = JoinWrittenDocuments(documents) == GetDocument();
    if (own)
        out += GetHeader(flags);
    if (!(flags & CFGWRITE_XML)) {
        out += m_text;
    } else if (!m_text.IsEmpty()) {
        // In XML the gateway's raw lines stay a comment: they are not 9.x content, and
        // "<" or "&" in them must not break the document.
        out += "<!--\r\n";
        out += XmlCommentText(m_text);
        // The index is valid because this branch needs non-empty text.
        if (m_text[m_text.GetLength() - 1] != '\n')
            out += "\r\n";
        out += "-->\r\n";
    }
    if (own)
        out += GetFooter(flags);
    return true;
}
