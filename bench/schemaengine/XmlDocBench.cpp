// Reading a 20 MB document shaped like a converted configuration (many elements with many
// attributes, entities in values, a few large banner pages) with the engine's reader and with
// libxml2 in the same run. The engine's reader builds no tree for its caller, so its peer is
// libxml2's streaming reader: BM_EngineXmlVsTextReader reads the bytes with both in each
// iteration and reports `ratio`, the engine's time over xmlTextReader's (goal: at most 0.4).
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <cstdio>
#include <string>

#include "bench/PeerRatio.h"
#include "schemaengine/runtime/Type.h"
#include "schemaengine/runtime/XmlDoc.h"

namespace {

const std::string& Document() {
    static const std::string text = [] {
        std::string out =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configData version=\"9.0\">\n";
        out += "  <include schema=\"wardroot\"/>\n  <include schema=\"wardhol\"/>\n";
        char line[1024];
        for (int i = 0; out.size() < (size_t{20} << 20); ++i) {
            snprintf(
                line, sizeof line,
                "  <addressObject name=\"host_%d\" comment=\"Host %d &amp; friends &lt;lab&gt;\" "
                "ip=\"10.%d.%d.%d\" mask=\"255.255.255.0\" zone=\"LAN\" type=\"host\" "
                "color=\"%d\" disabled=\"no\" id=\"%d\" group=\"grp_%d\" owner=\"admin\" "
                "created=\"2020-01-02 03:04:05\" flags=\"0x%x\" ref=\"obj#%d\">\n"
                "    <member ref=\"host_%d\" order=\"%d\"/>\n"
                "    <member ref=\"host_%d\" order=\"%d\"/>\n"
                "    <note>Entry %d, reviewed</note>\n"
                "  </addressObject>\n",
                i, i, (i >> 16) & 255, (i >> 8) & 255, i & 255, i % 16, i, i % 97, i, i, i + 1, 1,
                i + 2, 2, i);
            out += line;
            if (i % 5000 == 0) {
                out += "  <bannerPage name=\"banner_" + std::to_string(i) + "\" html=\"";
                for (int k = 0; k < 400; ++k) {
                    out += "&lt;p class=&quot;b&quot;&gt;Authorised use only.&lt;/p&gt;&#10;";
                }
                out += "\"/>\n";
            }
        }
        out += "</configData>\n";
        return out;
    }();
    return text;
}

// Every element, attribute and text is visited, as the element reader does.
size_t Visit(XmlDoc* doc, int32_t id) {
    size_t seen = XmlDoc_GetAttributeCount(doc, id);
    for (uint32_t i = 0; i < seen; ++i) {
        benchmark::DoNotOptimize(XmlDoc_GetAttributeAt(doc, id, i)->value);
    }
    for (int32_t child = XmlDoc_FirstChild(doc, id); child != 0;
         child = XmlDoc_NextSibling(doc, child)) {
        seen += 1 + Visit(doc, child);
    }
    return seen;
}

// One read of the text with every element, attribute and text visited; false (the error on
// the state) when the reader refuses it.
bool EngineRead(const std::string& text, benchmark::State& state) {
    XmlDoc* doc = XmlDoc_FromText("bench", text.c_str());
    XmlDoc_Begin(doc);
    const int32_t root = XmlDoc_NextSibling(doc, 0);
    benchmark::DoNotOptimize(Visit(doc, root));
    const bool ok = !XmlDoc_HasError(doc);
    if (!ok) state.SkipWithError(XmlDoc_GetErrorText(doc));
    XmlDoc_Free(doc);
    return ok;
}

// libxml2's streaming reader over the text, every attribute value visited.
bool TextReaderRead(const std::string& text, benchmark::State& state) {
    xmlTextReader* reader = xmlReaderForMemory(text.data(), static_cast<int>(text.size()), "bench", nullptr,
                                               XML_PARSE_NONET | XML_PARSE_HUGE);
    int result = 0;
    size_t seen = 0;
    while ((result = xmlTextReaderRead(reader)) == 1) {
        while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
            benchmark::DoNotOptimize(xmlTextReaderConstValue(reader));
            ++seen;
        }
    }
    benchmark::DoNotOptimize(seen);
    xmlFreeTextReader(reader);
    if (result != 0) state.SkipWithError("libxml2 refused the document");
    return result == 0;
}

void BM_EngineXmlDoc(benchmark::State& state) {
    Runtime::Initialize();
    const std::string& text = Document();
    for (auto _ : state) {
        if (!EngineRead(text, state)) break;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EngineXmlDoc)->Unit(benchmark::kMillisecond);

void BM_Libxml2ReadMemory(benchmark::State& state) {
    const std::string& text = Document();
    for (auto _ : state) {
        xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench", nullptr,
                                    XML_PARSE_NONET | XML_PARSE_HUGE);
        if (doc == nullptr) {
            state.SkipWithError("libxml2 refused the document");
        }
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Libxml2ReadMemory)->Unit(benchmark::kMillisecond);

// libxml2's streaming reader, which builds no tree either: the closer peer.
void BM_Libxml2TextReader(benchmark::State& state) {
    const std::string& text = Document();
    for (auto _ : state) {
        if (!TextReaderRead(text, state)) break;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Libxml2TextReader)->Unit(benchmark::kMillisecond);

void BM_EngineXmlVsTextReader(benchmark::State& state) {
    Runtime::Initialize();
    const std::string& text = Document();
    const double bytes = static_cast<double>(text.size());
    MeasureAgainstPeer(
        state, bytes, bytes, [&] { return EngineRead(text, state); }, [&] { return TextReaderRead(text, state); });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EngineXmlVsTextReader)->Unit(benchmark::kMillisecond);

}  // namespace
