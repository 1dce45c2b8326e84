#include "platform/CString.h"

#include <gtest/gtest.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include <atomic>
#include <clocale>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

TEST(CString, CopiesShareUntilOneSideWrites) {
    CString a("gateway");
    CString b = a;
    EXPECT_EQ(a.GetString(), b.GetString());   // one shared text
    b += "-1";
    EXPECT_EQ(a, "gateway");
    EXPECT_EQ(b, "gateway-1");
    CString c = a;
    c.SetAt(0, 'G');
    c.MakeUpper();
    EXPECT_EQ(a, "gateway");
    EXPECT_EQ(c, "GATEWAY");
}

// Every way of writing makes the string's own block first: the copy it shared keeps its text.
TEST(CString, EveryWriteLeavesTheSharedCopyAlone) {
    const std::string original = std::string("Gate\0way ", 9) + std::string(40, 'x');
    struct Case {
        const char* name;
        void (*write)(CString&);
    } cases[] = {
        {"SetAt", [](CString& s) { s.SetAt(1, 'A'); }},
        {"+= char", [](CString& s) { s += '!'; }},
        {"+= text", [](CString& s) { s += "more"; }},
        {"= text", [](CString& s) { s = "other"; }},
        {"Replace char", [](CString& s) { s.Replace('x', 'y'); }},
        {"Replace text", [](CString& s) { s.Replace("xx", "y"); }},
        {"Remove", [](CString& s) { s.Remove('x'); }},
        {"Insert", [](CString& s) { s.Insert(2, "--"); }},
        {"Delete", [](CString& s) { s.Delete(0, 3); }},
        {"TrimRight", [](CString& s) { s.TrimRight('x'); }},
        {"MakeUpper", [](CString& s) { s.MakeUpper(); }},
        {"MakeReverse", [](CString& s) { s.MakeReverse(); }},
        {"Format", [](CString& s) { s.Format("%d", 7); }},
        {"Empty", [](CString& s) { s.Empty(); }},
        {"GetBuffer", [](CString& s) { s.GetBuffer(0)[0] = 'g'; s.ReleaseBuffer(); }},
        {"GetBuffer longer", [](CString& s) { std::memset(s.GetBuffer(200), 'z', 200); s.ReleaseBuffer(200); }},
        {"GetBufferSetLength", [](CString& s) { s.GetBufferSetLength(2); s.ReleaseBuffer(); }},
        {"Preallocate", [](CString& s) { s.Preallocate(4096); s += 'p'; }},
    };
    for (const Case& c : cases) {
        CString kept(original);
        CString written = kept;
        ASSERT_EQ(kept.GetString(), written.GetString()) << c.name;
        c.write(written);
        EXPECT_EQ(kept.Str(), original) << c.name;
        EXPECT_EQ(kept.GetString()[kept.GetLength()], '\0') << c.name;
        EXPECT_NE(written.Str(), original) << c.name;
        // And the other way round: the copy's writes do not reach the one written first.
        const std::string after = written.Str();
        CString third = written;
        third += "tail";
        EXPECT_EQ(written.Str(), after) << c.name;
    }
}

// Text taken from the string's own block (its start, its end, all of it), with and without room
// to spare and shared or not, reads the old text whatever the write moves.
TEST(CString, TextFromItsOwnBlockIsReadBeforeTheBlockChanges) {
    for (bool shared : {false, true}) {
        for (int spare : {0, 1, 100}) {
            CString s("abcdef");
            s.Preallocate(6 + spare);
            CString other;
            if (shared) other = s;
            s += s.GetString() + 3;   // "def"
            EXPECT_EQ(s, "abcdefdef") << shared << spare;
            s.Insert(0, s.GetString() + 6);   // "def" before all
            EXPECT_EQ(s, "defabcdefdef") << shared << spare;
            s.Insert(5, s.GetString());
            EXPECT_EQ(s, "defabdefabcdefdefcdefdef") << shared << spare;
            s = s.GetString() + 17;
            EXPECT_EQ(s, "cdefdef") << shared << spare;
            s += s;
            s += CString(s);
            EXPECT_EQ(s, "cdefdefcdefdefcdefdefcdefdef") << shared << spare;
            if (shared) {
                EXPECT_EQ(other, "abcdef");
            }
        }
    }
    // Doubling by appending itself crosses the room again and again.
    CString d("0123456789");
    for (int i = 0; i < 12; ++i) d += d.GetString();
    EXPECT_EQ(d.GetLength(), 10 << 12);
    for (int i = 0; i < d.GetLength(); i += 997) ASSERT_EQ(d[i], char('0' + i % 10)) << i;
}

TEST(CString, EmbeddedNulsAreKeptByEveryOperation) {
    const std::string nul("a\0b\0c", 5);
    CString s(nul.data(), 5);
    EXPECT_EQ(s.GetLength(), 5);
    EXPECT_EQ(s.Str(), nul);
    CString copy = s;
    copy += std::string_view("\0d", 2);
    EXPECT_EQ(copy.Str(), nul + std::string("\0d", 2));
    EXPECT_EQ(CString(std::string(nul)).Str(), nul);
    EXPECT_EQ(s.Mid(1, 3).Str(), std::string("\0b\0", 3));
    EXPECT_EQ(s.Find('b'), 2);
    EXPECT_EQ((s + s).GetLength(), 10);
    EXPECT_EQ(s.Right(1), "c");
    s.Delete(1, 1);
    EXPECT_EQ(s.Str(), std::string("ab\0c", 4));
    s.Insert(4, "!");   // past the NUL: by length, not by the C text
    EXPECT_EQ(s.Str(), std::string("ab\0c!", 5));
    s.MakeUpper();
    EXPECT_EQ(s.Str(), std::string("AB\0C!", 5));
    // Growth past the room copies every byte, NULs included.
    for (int i = 0; i < 200; ++i) s += std::string_view("\0", 1);
    EXPECT_EQ(s.GetLength(), 205);
    EXPECT_EQ(s.Left(5).Str(), std::string("AB\0C!", 5));
    EXPECT_EQ(s.Remove('\0'), 201);
    EXPECT_EQ(s, "ABC!");
    // ReleaseBuffer(-1) measures to the first NUL; a length keeps the NULs.
    CString b(nul.data(), 5);
    b.GetBuffer(0);
    b.ReleaseBuffer(4);
    EXPECT_EQ(b.Str(), std::string("a\0b\0", 4));
    b.GetBuffer(0);
    b.ReleaseBuffer();
    EXPECT_EQ(b, "a");
}

TEST(CString, GrowthPastTheRoomKeepsTheTextAndStaysLinear) {
    // Appending one character at a time: every length crossed, the text always terminated,
    // and the block moved a logarithmic number of times, not once per append.
    CString s;
    std::string want;
    std::vector<const char*> blocks;
    for (int i = 0; i < 200000; ++i) {
        const char c = char('a' + i % 26);
        s += c;
        want += c;
        if (blocks.empty() || blocks.back() != s.GetString()) blocks.push_back(s.GetString());
        if (i % 1000 == 0 || i < 300) {
            ASSERT_EQ(s.GetLength(), i + 1);
            ASSERT_EQ(s.GetString()[i + 1], '\0');
            ASSERT_EQ(s.View(), want);
        }
    }
    EXPECT_EQ(s.Str(), want);
    EXPECT_LT(blocks.size(), 40u);
    // Room set aside beforehand is used as it is: the block does not move.
    CString r;
    r.Preallocate(100000);
    const char* block = r.GetString();
    const std::string hundred(100, 'h');
    for (int i = 0; i < 1000; ++i) r += hundred.c_str();
    EXPECT_EQ(r.GetLength(), 100000);
    EXPECT_EQ(r.GetString(), block);
    // A buffer asked for past the room keeps the text and pads with NULs.
    CString g("start");
    char* p = g.GetBuffer(5000);
    EXPECT_EQ(std::string(p, 5), "start");
    for (int i = 5; i < 5000; ++i) ASSERT_EQ(p[i], '\0') << i;
    std::memset(p + 5, 'q', 4995);
    g.ReleaseBuffer(5000);
    EXPECT_EQ(g.Str(), "start" + std::string(4995, 'q'));
    g.GetBufferSetLength(3);
    g.ReleaseBuffer();
    EXPECT_EQ(g, "sta");
}

TEST(CString, EmptyStringsInEveryShape) {
    // Made empty in each way, a string reads "" and takes text again.
    struct Case {
        const char* name;
        void (*make)(CString&);
    } cases[] = {
        {"default", [](CString&) {}},
        {"Empty", [](CString& s) { s.Empty(); }},
        {"= \"\"", [](CString& s) { s = ""; }},
        {"Delete all", [](CString& s) { s.Delete(0, 99); }},
        {"Remove all", [](CString& s) { s = "xxx"; s.Remove('x'); }},
        {"Mid past the end", [](CString& s) { s = s.Mid(99); }},
        {"Trim", [](CString& s) { s = "   "; s.Trim(); }},
        {"ReleaseBuffer(0)", [](CString& s) { s.GetBuffer(10); s.ReleaseBuffer(0); }},
        {"GetBufferSetLength(0)", [](CString& s) { s.GetBufferSetLength(0); }},
        {"GetBuffer(0) of empty", [](CString& s) { s.Empty(); s.GetBuffer(0); s.ReleaseBuffer(); }},
        {"std::string", [](CString& s) { s = CString(std::string()); }},
        {"Replace to nothing", [](CString& s) { s = "ab"; s.Replace("ab", ""); }},
    };
    for (const Case& c : cases) {
        CString s("seed text");
        if (std::strcmp(c.name, "default") == 0) s = CString();
        c.make(s);
        EXPECT_TRUE(s.IsEmpty()) << c.name;
        EXPECT_EQ(s.GetLength(), 0) << c.name;
        EXPECT_STREQ(s.GetString(), "") << c.name;
        EXPECT_EQ(s.View().size(), 0u) << c.name;
        EXPECT_EQ(s, CString()) << c.name;
        EXPECT_EQ(s.Str(), "") << c.name;
        CString copy = s;
        copy += 'x';
        EXPECT_EQ(copy, "x") << c.name;
        EXPECT_TRUE(s.IsEmpty()) << c.name;
        s += "again";
        EXPECT_EQ(s, "again") << c.name;
    }
}

TEST(CString, BufferWritesDoNotReachCopies) {
    CString a("abc");
    CString b = a;
    char* p = b.GetBuffer(10);
    std::strcpy(p, "xyzzy");
    b.ReleaseBuffer();
    EXPECT_EQ(b, "xyzzy");
    EXPECT_EQ(b.GetLength(), 5);
    EXPECT_EQ(a, "abc");
    b.GetBuffer(3)[1] = '\0';
    b.ReleaseBuffer(-1);
    EXPECT_EQ(b, "x");
    b.GetBufferSetLength(3);
    std::memcpy(b.GetBuffer(0), "pqr", 3);
    b.ReleaseBuffer(2);
    EXPECT_EQ(b, "pq");
}

TEST(CString, EmptyAndNullInputsGiveEmptyText) {
    CString s(static_cast<const char*>(nullptr));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_STREQ(s.GetString(), "");
    s = "x";
    s = static_cast<const char*>(nullptr);
    EXPECT_EQ(s.GetLength(), 0);
    CString e;
    EXPECT_STREQ(static_cast<const char*>(e), "");
    EXPECT_EQ(e.Mid(3), "");
    EXPECT_EQ(e.Find('a'), -1);
}

TEST(CString, MidLeftRightClampLikeTheClassLibrary) {
    CString s("abcdef");
    struct Case {
        CString got;
        const char* want;
    } cases[] = {
        {s.Mid(2), "cdef"},     {s.Mid(2, 2), "cd"},   {s.Mid(-3, 2), "ab"}, {s.Mid(4, 10), "ef"},
        {s.Mid(6), ""},         {s.Mid(9, 2), ""},     {s.Mid(1, -1), ""},   {s.Left(0), ""},
        {s.Left(3), "abc"},     {s.Left(6), "abcdef"}, {s.Left(7), "abcdef"}, {s.Left(-1), ""},
        {s.Right(2), "ef"},     {s.Right(7), "abcdef"}, {s.Right(-2), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(CString, FindAndReverseFind) {
    CString s("a.b.c/d");
    EXPECT_EQ(s.Find('.'), 1);
    EXPECT_EQ(s.Find('.', 2), 3);
    EXPECT_EQ(s.Find('.', 4), -1);
    EXPECT_EQ(s.Find('x'), -1);
    EXPECT_EQ(s.Find('.', 99), -1);
    EXPECT_EQ(s.Find('.', -1), -1);
    EXPECT_EQ(s.Find("b.c"), 2);
    EXPECT_EQ(s.Find("b.c", 3), -1);
    EXPECT_EQ(s.Find(""), 0);
    EXPECT_EQ(s.ReverseFind('.'), 3);
    EXPECT_EQ(s.ReverseFind('q'), -1);
    EXPECT_EQ(s.FindOneOf("/c"), 4);
    EXPECT_EQ(s.FindOneOf(""), -1);
}

TEST(CString, TrimWithAndWithoutCharacterSets) {
    struct Case {
        const char* in;
        int how;   // 0 Trim(), 1 TrimLeft(), 2 TrimRight(), 3 Trim(set), 4 TrimLeft(ch)
        const char* want;
    } cases[] = {
        {" \t\r\n a b \v\f", 0, "a b"}, {"  a ", 1, "a "}, {"  a ", 2, "  a"},
        {"\"'x'\"", 3, "x"},             {"xxaxx", 4, "axx"}, {"   ", 0, ""},
        {"\xa0x\xa0", 0, "\xa0x\xa0"},  // bytes above 0x7f are not white space
    };
    for (const Case& c : cases) {
        CString s(c.in);
        switch (c.how) {
            case 0: s.Trim(); break;
            case 1: s.TrimLeft(); break;
            case 2: s.TrimRight(); break;
            case 3: s.Trim("\"'"); break;
            case 4: s.TrimLeft('x'); break;
        }
        EXPECT_EQ(s, c.want) << "input \"" << c.in << "\" way " << c.how;
    }
}

TEST(CString, ReplaceRemoveInsertDelete) {
    CString s("a\\b\\\\c");
    EXPECT_EQ(s.Replace('\\', '/'), 3);
    EXPECT_EQ(s, "a/b//c");
    EXPECT_EQ(s.Replace("//", "/"), 1);
    EXPECT_EQ(s, "a/b/c");
    EXPECT_EQ(s.Replace("", "x"), 0);
    EXPECT_EQ(s.Replace("/", ""), 2);
    EXPECT_EQ(s, "abc");
    CString t("aaa");
    EXPECT_EQ(t.Replace("a", "aa"), 3);   // no rescan of inserted text
    EXPECT_EQ(t, "aaaaaa");
    EXPECT_EQ(t.Remove('a'), 6);
    EXPECT_TRUE(t.IsEmpty());
    CString u("held");
    EXPECT_EQ(u.Insert(2, 'x'), 5);
    EXPECT_EQ(u.Insert(99, "!"), 6);
    EXPECT_EQ(u, "hexld!");
    EXPECT_EQ(u.Delete(1, 2), 4);
    EXPECT_EQ(u, "hld!");
    EXPECT_EQ(u.Delete(2, 99), 2);
    EXPECT_EQ(u.Delete(5), 2);
    EXPECT_EQ(u, "hl");
}

// Locales the tests switch to. A default Debian has none but C and C.UTF-8 installed, so
// a missing one is generated with localedef (from the locales package's sources) into a
// folder of this process named by LOCPATH. Empty when neither is possible.
class TestLocales {
public:
    // The name to hand to setlocale, or empty (the reason in *why).
    std::string Get(const std::string& source, const std::string& charmap, std::string* why) {
        const std::string name = source + "." + charmap;
        if (Works(name)) return name;
        // The C library remembers a failed look-up for the folders it searched: each new
        // locale goes into a folder of its own, which makes the search path a new one.
        const std::string folder = folder_.file(std::to_string(folders_.size()));
        mkdir(folder.c_str(), 0700);
        fltest::CommandResult made =
            fltest::RunCommand({"localedef", "-c", "-i", source, "-f", charmap, folder + "/" + name});
        folders_ += (folders_.empty() ? "" : ":") + folder;
        setenv("LOCPATH", folders_.c_str(), 1);
        if (Works(name)) return name;
        *why = "locale " + name + " is not installed and localedef could not make it (exit " +
               std::to_string(made.exitCode) + "): " + made.err.substr(0, 200);
        return std::string();
    }

private:
    static bool Works(const std::string& name) {
        const std::string saved = std::setlocale(LC_ALL, nullptr);
        const bool ok = std::setlocale(LC_ALL, name.c_str()) != nullptr;
        std::setlocale(LC_ALL, saved.c_str());
        return ok;
    }
    fltest::TempDir folder_;
    std::string folders_;
};

TestLocales& Locales() {
    static TestLocales locales;
    return locales;
}

// Restores the process locale when the test ends.
struct SavedLocale {
    std::string saved = std::setlocale(LC_ALL, nullptr);
    ~SavedLocale() { std::setlocale(LC_ALL, saved.c_str()); }
};

TEST(CString, CaseFoldingIsAsciiWhateverTheLocale) {
    SavedLocale restore;
    // Locales whose own case tables fold more than ASCII: Latin-1 folds 0xE4/0xC4, Turkish
    // turns 'i' into a dotted capital I (0xDD) and 'I' into a dotless i (0xFD).
    const struct {
        const char* source;
        const char* charmap;
        int lower, upper;   // a pair the locale's toupper folds and ours must not
    } locales[] = {{"de_DE", "ISO-8859-1", 0xE4, 0xC4}, {"tr_TR", "ISO-8859-9", 'i', 0xDD}};
    for (const auto& l : locales) {
        std::string why;
        const std::string name = Locales().Get(l.source, l.charmap, &why);
        if (name.empty()) GTEST_SKIP() << why;
        ASSERT_NE(std::setlocale(LC_ALL, name.c_str()), nullptr);
        // The locale does what makes the test worth running.
        ASSERT_EQ(toupper(l.lower), l.upper) << name;

        CString s("Ab\xe4\xc4Iiz09");
        s.MakeUpper();
        EXPECT_EQ(s, "AB\xe4\xc4IIZ09") << name;
        s.MakeLower();
        EXPECT_EQ(s, "ab\xe4\xc4iiz09") << name;
        EXPECT_EQ(CString("GATEWAY").CompareNoCase("gateway"), 0) << name;
        EXPECT_EQ(CString("iI").CompareNoCase("Ii"), 0) << name;
        EXPECT_NE(CString("\xe4").CompareNoCase("\xc4"), 0) << name;
        EXPECT_LT(CString("abc").CompareNoCase("ABD"), 0) << name;
        EXPECT_GT(CString("b").CompareNoCase("A"), 0) << name;
        EXPECT_LT(CString("ab").CompareNoCase("ABC"), 0) << name;
        // Unsigned bytes: 0xE4 sorts after 'z'.
        EXPECT_GT(CString("\xe4").Compare("z"), 0) << name;
        EXPECT_GT(CString("\xe4").CompareNoCase("Z"), 0) << name;
    }
}

TEST(CString, FormatUsesTheCLocaleAndAnyLength) {
    {
        SavedLocale restore;
        std::string why;
        const std::string german = Locales().Get("de_DE", "UTF-8", &why);
        if (german.empty()) GTEST_SKIP() << why;
        ASSERT_NE(std::setlocale(LC_NUMERIC, german.c_str()), nullptr);
        char probe[16];
        snprintf(probe, sizeof probe, "%.1f", 1.5);
        ASSERT_STREQ(probe, "1,5") << "the locale writes a decimal comma";
        CString s;
        s.Format("%s=%d %lu %.2f %05x", "n", -7, 42UL, 1.5, 0xab);
        EXPECT_EQ(s, "n=-7 42 1.50 000ab");
    }

    CString s;
    std::string big(5000, 'q');
    s.Format("<%s>", big.c_str());
    EXPECT_EQ(s.GetLength(), 5002);
    s.AppendFormat("%c%c", 'x', 'y');
    EXPECT_EQ(s.Right(3), ">xy");
    // Formatting from the string itself must read the old text.
    CString t("ab");
    t.Format("%s%s", t.GetString(), t.GetString());
    EXPECT_EQ(t, "abab");
}

TEST(CString, ConcatenationAndComparisonOperators) {
    CString a("ab");
    EXPECT_EQ(a + "c", "abc");
    EXPECT_EQ("z" + a, "zab");
    EXPECT_EQ(a + 'c', "abc");
    EXPECT_EQ('c' + a, "cab");
    EXPECT_EQ(a + a, "abab");
    a += a;
    EXPECT_EQ(a, "abab");
    EXPECT_EQ(CString() + a, "abab");
    EXPECT_EQ(a + "", "abab");
    EXPECT_EQ("" + a + CString(), "abab");
    // Text from the string's own block, appended (the buffer grows) or assigned (it is reused),
    // unshared and shared.
    CString own(std::string(40, 'q').append("tail").c_str());
    own += own.GetString() + 40;
    EXPECT_EQ(own.Right(8), "tailtail");
    own = own.GetString() + 44;
    EXPECT_EQ(own, "tail");
    CString other = own;
    own += own.GetString();
    own = own.GetString() + 2;
    EXPECT_EQ(own, "iltail");
    EXPECT_EQ(other, "tail");
    EXPECT_TRUE(CString("a") < CString("b"));
    EXPECT_TRUE(CString("a") < "b");
    EXPECT_TRUE("a" < CString("b"));
    EXPECT_TRUE(CString("b") >= "b");
    EXPECT_TRUE(CString("B") != "b");
    CString withNul("a\0b", 3);
    EXPECT_EQ(withNul.GetLength(), 3);
    EXPECT_NE(withNul, CString("a"));
}

TEST(CString, SpansAndTokens) {
    CString s("abc123,def;;ghi");
    EXPECT_EQ(s.SpanIncluding("abc"), "abc");
    EXPECT_EQ(s.SpanExcluding(",;"), "abc123");
    std::vector<std::string> tokens;
    int pos = 0;
    for (CString t = s.Tokenize(",;", pos); pos != -1; t = s.Tokenize(",;", pos)) tokens.push_back(t.Str());
    EXPECT_EQ(tokens, (std::vector<std::string>{"abc123", "def", "ghi"}));
}

TEST(CString, CopiesMayLiveOnOtherThreads) {
    CString shared("text shared by several threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([shared]() mutable {
            for (int i = 0; i < 2000; ++i) {
                CString copy = shared;
                copy += 'x';
                ASSERT_EQ(copy.GetLength(), shared.GetLength() + 1);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(shared, "text shared by several threads");
}

// Threads copy, drop and unshare copies of one string while the string that made it lets it
// go: the last of them frees the block (the sanitizers' runs watch the count and the text).
TEST(CString, ThreadsCopyOneStringAndTheLastFreesIt) {
    for (int round = 0; round < 20; ++round) {
        auto* first = new CString(std::string(64, char('a' + round % 26)));
        const std::string want = first->Str();
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([copy = *first, &ready, &want, t] {
                ready.fetch_add(1);
                while (ready.load() < 5) std::this_thread::yield();
                for (int i = 0; i < 200; ++i) {
                    CString mine = copy;
                    ASSERT_EQ(mine.View(), want);
                    if ((i + t) % 3 == 0) {
                        mine.SetAt(0, 'Z');
                        ASSERT_EQ(mine[0], 'Z');
                        ASSERT_EQ(copy.View(), want);
                    }
                }
            });
        ready.fetch_add(1);
        while (ready.load() < 5) std::this_thread::yield();
        delete first;
        for (auto& th : threads) th.join();
    }
}

// Strings outlive the thread that made them, and strings made after others were freed carry
// no text, length or share of an earlier string.
TEST(CString, ReusedBlocksCarryNothingOver) {
    std::vector<CString> survivors;
    std::thread maker([&survivors] {
        std::vector<CString> dropped;
        for (int i = 0; i < 300; ++i) {
            dropped.emplace_back(std::string(static_cast<size_t>(i % 40), char('a' + i % 26)));
            if (i % 3 == 0) survivors.push_back(dropped.back());
        }
        dropped.clear();
        for (int i = 0; i < 300; ++i) {
            CString fresh(i % 2 ? "xy" : "");
            fresh += char('0' + i % 10);
            ASSERT_EQ(fresh.GetLength(), i % 2 ? 3 : 1);
            ASSERT_EQ(fresh[fresh.GetLength() - 1], char('0' + i % 10));
        }
    });
    maker.join();
    for (size_t k = 0; k < survivors.size(); ++k) {
        size_t i = k * 3;
        ASSERT_EQ(survivors[k].Str(), std::string(i % 40, char('a' + i % 26)));
    }
    survivors.clear();
    CString a("one"), b = a, c("other");
    b += "!";
    EXPECT_EQ(a, "one");
    EXPECT_EQ(b, "one!");
    EXPECT_EQ(c, "other");
}

}  // namespace
