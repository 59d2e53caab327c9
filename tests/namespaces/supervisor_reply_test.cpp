#include "namespaces/supervisor_reply.hpp"
#include "namespaces/supervisor_filter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>

namespace namespaces {
namespace {

base::Result<std::vector<KrelsoSupervisorNamespace>> parse(std::string body) {
  return ParseNamespaces(body);
}

TEST(NamespaceParser, ReadsEveryMemberAndKeepsOrder) {
  auto got = parse(R"([
    {"namespace":"dev","master_host":"10.0.0.1","control_plane_api_server_port":6443,
     "control_plane_DNS_names":["sup.example.com","alt.example.com"],"extra":{"a":[1,2]}},
    {"control_plane_DNS_names":[],"namespace":"t\u00e9st\n","master_host":"h"}
  ])");
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0], (KrelsoSupervisorNamespace{
                           "dev", "10.0.0.1", 6443, {"sup.example.com", "alt.example.com"}}));
  EXPECT_EQ((*got)[1], (KrelsoSupervisorNamespace{"t\xc3\xa9st\n", "h", 0, {}}));
}

TEST(NamespaceParser, MissingAndNullMembersStayEmpty) {
  struct Case {
    std::string body;
    std::size_t count;
  };
  const Case cases[] = {
      {"[]", 0},
      {"null", 0},
      {" [ {} ] ", 1},
      {"[null]", 1},
      {R"([{"namespace":null,"master_host":null,"control_plane_api_server_port":null,)"
       R"("control_plane_DNS_names":null}])",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto got = parse(c.body);
    ASSERT_TRUE(got) << got.error().Message();
    ASSERT_EQ(got->size(), c.count);
    for (const auto& record : *got) EXPECT_EQ(record, KrelsoSupervisorNamespace{});
  }
}

TEST(NamespaceParser, LaterDuplicateMemberWins) {
  auto got = parse(R"([{"namespace":"a","namespace":"b","control_plane_DNS_names":["x"],)"
                   R"("control_plane_DNS_names":["y","z"]}])");
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ((*got)[0].Namespace, "b");
  EXPECT_EQ((*got)[0].ControlPlaneDNSNames, (std::vector<std::string>{"y", "z"}));
}

// A later null leaves a string as it is and empties a list, as the server's own decoder does.
TEST(NamespaceParser, LaterNullMemberEmptiesAListOnly) {
  auto got = parse(R"([{"namespace":"a","namespace":null,"control_plane_DNS_names":["x"],)"
                   R"("control_plane_DNS_names":null}])");
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ((*got)[0], (KrelsoSupervisorNamespace{"a", "", 0, {}}));
}

// Nothing carries over from the record before: after one with every member, the next one's
// missing or null members are empty.
TEST(NamespaceParser, MembersDoNotCarryOverToTheNextRecord) {
  const std::string full = R"({"namespace":"a","master_host":"h",)"
                           R"("control_plane_api_server_port":1,"control_plane_DNS_names":["x"]})";
  for (const std::string next : {"{}", "null",
                                 R"({"namespace":null,"master_host":null,)"
                                 R"("control_plane_api_server_port":null,)"
                                 R"("control_plane_DNS_names":null})"}) {
    SCOPED_TRACE(next);
    auto got = parse("[" + full + "," + next + "]");
    ASSERT_TRUE(got) << got.error().Message();
    ASSERT_EQ(got->size(), 2u);
    EXPECT_EQ((*got)[1], KrelsoSupervisorNamespace{});
  }
}

TEST(NamespaceParser, RejectsWrongShapesWithAClearMessage) {
  struct Case {
    std::string body;
    std::string wantInMessage;
  };
  const Case cases[] = {
      {R"([{"namespace":"ok"},{"control_plane_api_server_port":"6443"}])",
       R"(element 1: member "control_plane_api_server_port": cannot decode string as int64)"},
      {R"([{"control_plane_api_server_port":64.5}])", "cannot decode number 64.5 as int64"},
      // The number is shown without the white space that follows it.
      {"[{\"control_plane_api_server_port\":1e3 \n\t\r}]",
       "member \"control_plane_api_server_port\": cannot decode number 1e3 as int64"},
      {R"([{"control_plane_api_server_port":99999999999999999999}])", "as int64"},
      {R"([{"namespace":7}])", R"(member "namespace": cannot decode number as string)"},
      {R"([{"master_host":["a"]}])", "cannot decode array as string"},
      {R"([{"control_plane_DNS_names":"a"}])", "cannot decode string as []string"},
      {R"([{"control_plane_DNS_names":["a",1]}])", "cannot decode number as string"},
      {R"(["dev"])", "element 0: cannot decode string as a namespace"},
      {R"({"namespace":"dev"})", "cannot decode object as a list of namespaces"},
      {"", "decode namespaces: "},
      {R"([{"namespace":"dev"})", "decode namespaces: "},
      {R"([{"namespace":"de)", "decode namespaces: "},
      {R"([] [])", "decode namespaces: "},
      {"null []", "decode namespaces: The JSON element does not have the requested type"},
      {"<html>Service Unavailable</html>", "decode namespaces: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto got = parse(c.body);
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().Message().find(c.wantInMessage), std::string::npos)
        << got.error().Message();
  }
}

TEST(NamespaceParser, LeavesTheBodyUnchanged) {
  std::string body = R"([{"namespace":"a\"b"}])";
  const std::string before = body;
  auto got = ParseNamespaces(body);
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)[0].Namespace, "a\"b");
  EXPECT_EQ(body, before);
}

// A reply large enough to be decoded in several batches, with strings holding the characters
// the batch cutter must not take for structure. Compact, as servers send it, the byte after
// each cut opens the next element; spaced, it is white space.
// With `host`, the master host is that text (written as it is between the quotes).
std::string bigReply(int count, bool compact = false, std::string_view host = R"(h\"],{,\\)") {
  std::string body = "[\n";
  for (int i = 0; i < count; ++i) {
    if (i > 0) body += ",\n";
    body += R"(  {"namespace": "ns-)" + std::to_string(i) + R"(", "master_host": ")" +
            std::string(host) + R"(", "control_plane_api_server_port": )" + std::to_string(i) +
            R"(, "control_plane_DNS_names": ["a]", "b}"], "x": [{"y": []}]})";
  }
  body += "\n]\n";
  // No string holds white space: dropping all of it leaves the same reply.
  if (compact) std::erase_if(body, [](char c) { return c == ' ' || c == '\n'; });
  return body;
}

// Feeds `body` to a NamespaceStreamDecoder in chunks of the sizes in `chunks`, taken in turn
// and over again.
base::Result<std::vector<KrelsoSupervisorNamespace>> feedInChunks(
    std::string_view body, const std::vector<std::size_t>& chunks, std::uint64_t hint = 0) {
  NamespaceStreamDecoder decoder;
  if (hint > 0) decoder.ExpectBytes(hint);
  std::size_t turn = 0;
  for (std::size_t at = 0; at < body.size(); at += chunks[turn++ % chunks.size()]) {
    if (auto error = decoder.Feed(body.substr(at, chunks[turn % chunks.size()]))) {
      return base::Fail(error);
    }
  }
  return decoder.Finish();
}

base::Result<std::vector<KrelsoSupervisorNamespace>> feedInChunks(std::string_view body,
                                                                  std::size_t chunk,
                                                                  std::uint64_t hint = 0) {
  return feedInChunks(body, std::vector<std::size_t>{chunk}, hint);
}

TEST(NamespaceStreamDecoder, AnyChunkingGivesTheWholeBodyResult) {
  const int count = 5000;  // several batches either way: ~600 KB compact, ~700 KB spaced
  // What a TLS connection hands over: full records, TCP segments, odd remainders.
  const std::vector<std::size_t> network = {16384, 1448, 16384, 2896, 5, 16384, 11};
  // Escapes in every element, or none (then whole blocks of the reply hold no backslash).
  for (const auto& [compact, host, decoded] :
       {std::tuple{true, R"(h\"],{,\\)", "h\"],{,\\"},
        std::tuple{false, R"(h\"],{,\\)", "h\"],{,\\"}, std::tuple{true, "h],{,[", "h],{,["},
        std::tuple{false, "h],{,[", "h],{,["}}) {
    SCOPED_TRACE(std::string(compact ? "compact " : "spaced ") + host);
    const std::string body = bigReply(count, compact, host);
    ASSERT_GT(body.size(), std::size_t{2 * 256 * 1024});
    struct Case {
      std::vector<std::size_t> chunks;
      std::uint64_t hint;  // announced size: right, too small, absurd
    };
    const Case cases[] = {{{1}, 0},
                          {{7}, body.size()},
                          {{4096}, 0},
                          {network, body.size()},
                          {{16384}, 1},
                          {{16384}, std::uint64_t{1} << 50},
                          {{body.size()}, body.size()}};
    for (const auto& [chunks, hint] : cases) {
      SCOPED_TRACE(std::to_string(chunks.front()) + (chunks.size() > 1 ? "... " : " ") +
                   std::to_string(hint));
      auto got = feedInChunks(body, chunks, hint);
      ASSERT_TRUE(got) << got.error().Message();
      ASSERT_EQ(got->size(), std::size_t(count));
      for (int i = 0; i < count; ++i) {
        ASSERT_EQ((*got)[i],
                  (KrelsoSupervisorNamespace{"ns-" + std::to_string(i), decoded, i, {"a]", "b}"}}))
            << i;
      }
    }
  }
}

// The decoder's own host filter keeps exactly what GetFilteredNamespaces keeps of the whole
// reply, in order, whatever the batches; it drops records as they come but still refuses a
// reply whose dropped records are malformed.
TEST(NamespaceStreamDecoder, KeepOnlyKeepsWhatTheHostFilterKeeps) {
  std::string body = "[";
  const char* hosts[] = {"sup", "other", "SUP", ""};
  for (int i = 0; i < 3000; ++i) {
    if (i > 0) body += ",";
    if (i % 97 == 5) {
      body += "null";
      continue;
    }
    const std::string host = hosts[i % 4], first = hosts[(i / 4) % 4];
    body += R"({"namespace":"ns-)" + std::to_string(i) + R"(","master_host":")" + host +
            R"(","control_plane_api_server_port":6443,"control_plane_DNS_names":)" +
            (i % 5 == 0 ? std::string("[]") : "[\"" + first + "\",\"sup\"]") + "}";
  }
  body += "]";
  auto all = ParseNamespaces(body);
  ASSERT_TRUE(all) << all.error().Message();
  for (const char* target : {"sup", "other", ""}) {
    SCOPED_TRACE(target);
    runtime::Context context;
    context.ClusterOpts = runtime::ClusterServer{.Endpoint = std::string("https://") + target};
    const auto want = GetFilteredNamespaces(context, *all);
    ASSERT_FALSE(want.empty());
    ASSERT_LT(want.size(), all->size());
    for (std::size_t chunk : {std::size_t{1000}, body.size()}) {
      NamespaceStreamDecoder decoder;
      decoder.KeepOnly(target);
      decoder.ExpectBytes(body.size());
      for (std::size_t at = 0; at < body.size(); at += chunk) {
        ASSERT_FALSE(decoder.Feed(std::string_view(body).substr(at, chunk)));
      }
      auto got = decoder.Finish();
      ASSERT_TRUE(got) << got.error().Message();
      EXPECT_EQ(*got, want);
    }
  }
  std::string bad = body;
  bad.replace(bad.rfind(R"("master_host":"other")"), 21, R"("master_host":17)");
  NamespaceStreamDecoder decoder;
  decoder.KeepOnly("sup");
  base::Error error = decoder.Feed(bad);
  if (!error) {
    auto finished = decoder.Finish();
    ASSERT_FALSE(finished);
    error = finished.error();
  }
  EXPECT_NE(error.Message().find("member \"master_host\": cannot decode number as string"),
            std::string::npos)
      << error.Message();
}

// While the host filter drops records as they are decoded, an error still names the element by
// its place in the reply (the dropped records and nulls before it counted), in whichever batch
// it falls: the error of the whole reply.
TEST(NamespaceStreamDecoder, ErrorsNameThePlaceInTheReplyWhateverTheFilterDrops) {
  // 3000 elements, about 330 KB: two batches. Two records in three are for another host.
  const auto reply = [](int bad, const std::string& badElement) {
    std::string body = "[";
    for (int i = 0; i < 3000; ++i) {
      if (i > 0) body += ",";
      if (i == bad) {
        body += badElement;
      } else if (i % 50 == 7) {
        body += "null";
      } else {
        body += R"({"namespace":"ns-)" + std::to_string(i) + R"(","master_host":")" +
                (i % 3 == 0 ? "sup" : "other") +
                R"(","control_plane_api_server_port":6443,"control_plane_DNS_names":["a","b"]})";
      }
    }
    return body + "]";
  };
  struct Case {
    int bad;
    std::string element, want;
  };
  const Case cases[] = {
      {1, R"({"namespace":7,"master_host":"sup"})",
       R"(decode namespaces: element 1: member "namespace": cannot decode number as string)"},
      {2, R"({"master_host":"other","control_plane_api_server_port":"6443"})",
       R"(decode namespaces: element 2: member "control_plane_api_server_port": cannot decode )"
       R"(string as int64)"},
      {1700, R"({"master_host":"sup","control_plane_DNS_names":["sup",1]})",
       R"(decode namespaces: element 1700: member "control_plane_DNS_names": cannot decode )"
       R"(number as string)"},
      {2999, R"("sup")", "decode namespaces: element 2999: cannot decode string as a namespace"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    std::string body = reply(c.bad, c.element);
    auto whole = ParseNamespaces(body);
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().Message(), c.want);
    for (std::size_t chunk : {std::size_t{1000}, body.size()}) {
      NamespaceStreamDecoder decoder;
      decoder.KeepOnly("sup");
      base::Error error;
      for (std::size_t at = 0; at < body.size() && !error; at += chunk) {
        error = decoder.Feed(std::string_view(body).substr(at, chunk));
      }
      if (!error) {
        auto finished = decoder.Finish();
        ASSERT_FALSE(finished);
        error = finished.error();
      }
      EXPECT_EQ(error.Message(), c.want) << chunk;
    }
  }
}

TEST(NamespaceStreamDecoder, ErrorsNameTheElementWhereverTheBatchesFall) {
  const std::string good = bigReply(4000);
  std::string wrongType = good;
  const std::string marker = R"("namespace": "ns-3999")";
  wrongType.replace(wrongType.find(marker), marker.size(), R"("namespace": 3999)");
  struct Case {
    std::string body;
    std::string wantInMessage;
  };
  const Case cases[] = {
      {wrongType, R"(element 3999: member "namespace": cannot decode number as string)"},
      {good.substr(0, good.size() - 3) + ",\n]", "decode namespaces: "},  // trailing comma
      // A trailing comma right where a batch is cut: one element longer than a batch before it.
      {R"([{"x": ")" + std::string(300000, 'a') + "\"},\n]", "decode namespaces: "},
      {good.substr(0, good.size() / 2), "decode namespaces: "},  // cut short
      {good.substr(0, good.size() - 3), "decode namespaces: "},  // no closing bracket
      {good + "[]", "unexpected data after the JSON value"},
      {"[" + std::string(300000, ' ') + "}", "decode namespaces: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wantInMessage);
    for (std::size_t chunk : {std::size_t{1}, std::size_t{4096}, c.body.size()}) {
      auto got = feedInChunks(c.body, chunk);
      ASSERT_FALSE(got);
      EXPECT_NE(got.error().Message().find(c.wantInMessage), std::string::npos)
          << got.error().Message();
    }
  }
}

// Malformed replies whose last batch is followed by more bytes (here "]a]]" after the array
// closes): the decoder must not let those bytes change its verdict, so every chunking gives the
// error the whole body gives.
TEST(NamespaceStreamDecoder, MalformedReplyGivesOneErrorWhateverFollowsTheBatch) {
  const std::string bodies[] = {
      R"([":"c"e""}e\}]:"a\a\""c"e""}e\}]:"a\"ab"]]a]])",
      R"([":"c"e""}e\}]:"a\a\""c"e""}e\}]:"a\"ab"]])",
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    auto whole = feedInChunks(body, body.size());
    ASSERT_FALSE(whole);
    for (std::size_t chunk : {1, 2, 3, 5, 16}) {
      auto got = feedInChunks(body, chunk);
      ASSERT_FALSE(got) << chunk;
      EXPECT_EQ(got.error().Message(), whole.error().Message()) << chunk;
    }
  }
}

// A reply is refused by the Feed that brings the bytes that cannot belong to it, not only at
// the end: the transfer then stops. The closing bracket falls in the bytes read one at a time
// or, with more than 64 bytes after it, in a block read whole.
TEST(NamespaceStreamDecoder, FeedFailsAsSoonAsTheReplyCannotBeValid) {
  const std::string record = R"({"namespace": "a", "master_host": "h"})";
  const std::string spaces(100, ' ');
  const std::string bodies[] = {"[" + record + "]x", "[" + record + "]" + spaces + "x",
                                "[" + record + "}",  "[" + spaces + record + spaces + "}",
                                "[" + record + "]]", "[" + record + "]" + spaces + "]"};
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    NamespaceStreamDecoder decoder;
    const base::Error fed = decoder.Feed(body);
    ASSERT_TRUE(fed);
    EXPECT_EQ(decoder.Finish().error().Message(), fed.Message());
  }
}

// Members and elements the decoder has no use for are still read through: a reply that is not
// JSON throughout is refused, as a strict decoder refuses it, whichever batch the fault lands in.
TEST(NamespaceParser, RefusesMalformedJsonInsideIgnoredMembers) {
  const std::string_view bad[] = {
      R"([{"n": 0.o_}])",
      R"([{"":l}])",
      R"([{"x": tru}])",
      R"([{"x": nul}])",
      R"([nul])",
      R"([{"namespace": nulx}])",
      R"([{"x": [1, 2, -]}])",
      R"([{"x": {"y": 01}}])",
      R"([{"x": "\q"}])",
      R"([{"x": 1e}])",
      R"([{"control_plane_DNS_names": [nul]}])",
  };
  for (std::string_view body : bad) {
    SCOPED_TRACE(body);
    auto got = parse(std::string(body));
    ASSERT_FALSE(got) << got->size();
    EXPECT_EQ(got.error().Message().rfind("decode namespaces: ", 0), 0u) << got.error().Message();
    // The same fault far into a reply of many batches.
    std::string large = bigReply(3000);
    large.insert(large.size() - 3, ",\n" + std::string(body.substr(1, body.size() - 2)));
    EXPECT_FALSE(feedInChunks(large, 4096));
  }
  // Valid JSON the decoder does not read stays accepted: numbers of any size and form, nested
  // values, escapes.
  auto good = parse(R"([{"x": [99999999999999999999, -1.5e300, 0, true, false, null],
                         "y": {"z": "\u00e9\n"}, "namespace": "ok"}])");
  ASSERT_TRUE(good) << good.error().Message();
  EXPECT_EQ((*good)[0].Namespace, "ok");
}

TEST(FormatNamespaces, PrintsFieldNamesAndValues) {
  EXPECT_EQ(FormatNamespaces({}), "[]");
  EXPECT_EQ(FormatNamespaces({{"dev", "h1", 6443, {"a", "b"}}, {"test", "", 0, {}}}),
            "[{Namespace:dev MasterHost:h1 ControlPlaneAPIServerPort:6443 "
            "ControlPlaneDNSNames:[a b]} {Namespace:test MasterHost: "
            "ControlPlaneAPIServerPort:0 ControlPlaneDNSNames:[]}]");
}

// The compact list shares a control plane between records only where host, port and DNS names
// are all the same, neighbours or not: each record reads back as it was added, and two records
// have the same plane number exactly when they have the same plane.
TEST(NamespaceList, EveryRecordReadsBackAsAdded) {
  const std::vector<KrelsoSupervisorNamespace> records = {
      {"a", "h", 6443, {"x", "y"}},  {"b", "h", 6443, {"x", "y"}},  // the same plane
      {"c", "h2", 6443, {"x", "y"}},                                // another host
      {"d", "h2", 443, {"x", "y"}},                                 // another port
      {"e", "h2", 443, {"x"}},                                      // fewer DNS names
      {"f", "h2", 443, {"x", "z"}},                                 // other DNS names
      {"", "h", 6443, {"x", "y"}},  // back to the first plane; an empty name
      {"g\n\xC3\xA9", "", 0, {}},
  };
  const NamespaceList list(records);
  ASSERT_EQ(list.size(), records.size());
  EXPECT_EQ(list.Records(), records);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const NamespaceList::Record r = list[i];
    EXPECT_EQ(r.Namespace, records[i].Namespace);
    EXPECT_EQ(list.NamespaceAt(i), records[i].Namespace);
    EXPECT_EQ(r.MasterHost, records[i].MasterHost);
    EXPECT_EQ(r.ControlPlaneAPIServerPort, records[i].ControlPlaneAPIServerPort);
    EXPECT_TRUE(std::ranges::equal(r.ControlPlaneDNSNames, records[i].ControlPlaneDNSNames)) << i;
    for (std::size_t j = 0; j < records.size(); ++j) {
      const auto& [a, b] = std::tie(records[i], records[j]);
      EXPECT_EQ(list.PlaneAt(i) == list.PlaneAt(j),
                a.MasterHost == b.MasterHost &&
                    a.ControlPlaneAPIServerPort == b.ControlPlaneAPIServerPort &&
                    a.ControlPlaneDNSNames == b.ControlPlaneDNSNames)
          << i << " " << j;
    }
  }
  EXPECT_TRUE(NamespaceList().empty());
}

// Past the few planes it searches, the list still reads every record back as added, with
// planes interleaved.
TEST(NamespaceList, ManyInterleavedPlanesReadBackAsAdded) {
  std::vector<KrelsoSupervisorNamespace> records;
  for (int i = 0; i < 600; ++i) {
    const int plane = i % 2 ? i / 2 : i % 7;
    records.push_back({"ns-" + std::to_string(i), "h" + std::to_string(plane), plane, {"x"}});
  }
  EXPECT_EQ(NamespaceList(records).Records(), records);
}

}  // namespace
}  // namespace namespaces
