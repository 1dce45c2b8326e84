// The buffer in which an entry puts its element together is wiped before it goes back to the
// heap when the element holds a key or a password. This program replaces the global operator
// new and delete, so that every block given back while a watch runs is searched for the
// element's start together with the secret: the element's own buffer, not the pieces the
// attribute writers make on the way.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "IfaceFixture.h"
#include "cfgmodel/auth/CFWCfgUserDB.h"
#include "cfgmodel/vpn/CFWCfgIPsecSect.h"
#include "cfgmodel/vpn/CFWCfgPSK.h"

namespace {

// What the watch looks for; set before it starts, so the search itself allocates nothing.
char g_secret[64];
size_t g_secretLength = 0;
char g_element[16];
size_t g_elementLength = 0;
std::atomic<bool> g_watching{false};
std::atomic<int> g_found{0};

void Search(void* block)
{
    if (!block || !g_watching.load(std::memory_order_relaxed) || g_secretLength == 0)
        return;
    const size_t size = malloc_usable_size(block);
    if (memmem(block, size, g_secret, g_secretLength) && memmem(block, size, g_element, g_elementLength))
        g_found.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void* operator new(size_t size)
{
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    Search(block);
    std::free(block);
}

void operator delete(void* block, size_t) noexcept { operator delete(block); }

namespace {

using namespace ifacetest;

// Counts the blocks given back holding the element's start and the secret while it lives.
class Watch {
public:
    Watch(const char* element, const char* secret)
    {
        g_elementLength = std::strlen(element);
        std::memcpy(g_element, element, g_elementLength);
        g_secretLength = std::strlen(secret);
        std::memcpy(g_secret, secret, g_secretLength);
        g_found = 0;
        g_watching = true;
    }
    ~Watch() { g_watching = false; }
    int Found() const { return g_found.load(); }
};

class SecretBuffers : public SectionsFixture {};

TEST_F(SecretBuffers, AKeysElementLeavesNoCopyOfTheKeyBehind)
{
    const struct {
        const char* what;
        int hex;
        const char* key;
        const char* secret;  // as the element holds it
        const char* comment;
    } cases[] = {
        {"ASCII", 0, "Zq4!vK8-pW2-rT6-mY0", "Zq4!vK8-pW2-rT6-mY0", ""},
        {"HEX", 1, "0x7e1f9c3b5a2d8e4f", "7e1f9c3b5a2d8e4f", ""},
        {"ASCII with a long comment", 0, "Zq4!vK8-pW2-rT6-mY0", "Zq4!vK8-pW2-rT6-mY0", "a comment that is long enough to make the element grow more than once"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cfgfake::Reset();
        Make(0x1);
        auto* group = new CFWCfgIPsecSect(m_doc.get(), nullptr);
        m_doc->AddSection(group);
        CfgPskRec record{};
        Put(record.name, "k1");
        record.hexKey = c.hex;
        Put(record.key, c.key);
        cfgfake::Next().psks.push_back({CfgOrigin{0, 2}, record});
        ASSERT_TRUE(Load("IPSEC\r\nEND\r\n"));
        auto* key = dynamic_cast<CFWCfgPSK*>(m_doc->FindSection("PSK")->GetItem(0));
        ASSERT_NE(nullptr, key);
        if (*c.comment)
            key->SetComment(c.comment);
        for (const char* before : {"", "  "}) {
            CString out = before;
            {
                Watch watch("<PSK ", c.secret);
                key->AppendXml(out, CFGWRITE_XML);
                EXPECT_EQ(0, watch.Found()) << out.Str();
            }
            EXPECT_NE(std::string::npos, out.Str().find(c.secret)) << out.Str();
        }
        m_doc.reset();
    }
}

TEST_F(SecretBuffers, AUsersElementLeavesNoCopyOfThePasswordBehind)
{
    Make();
    auto* users = new CFWCfgUserDBListSect(m_doc.get(), nullptr);
    m_doc->AddSection(users);
    auto* db = new CFWCfgUserDBSect(m_doc.get(), users, nullptr);
    users->AddSubSect(db);
    db->RenameSubSect("d");
    auto* user = static_cast<CFWCfgUser*>(db->CreateItem());
    user->SetName("u");
    const char* password = "Zq4!vK8-pW2-rT6-mY0";
    user->SetPassword(password);
    for (const char* before : {"", "  "}) {
        CString out = before;
        {
            Watch watch("<User ", password);
            user->AppendXml(out, CFGWRITE_XML);
            EXPECT_EQ(0, watch.Found()) << out.Str();
        }
        EXPECT_NE(std::string::npos, out.Str().find(password)) << out.Str();
    }
    FlushCfgMessages();
}

}  // namespace
