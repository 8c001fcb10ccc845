// The history's list (newest first, one entry per play, bounded), its file's text, and where a
// play of something again starts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <string>

#include "history/play_event.h"
#include "history/play_history.h"

namespace miravue::player_service {
namespace {

using testing::ElementsAre;
using testing::Field;

// Builds a play that differs only in address, position and file. The duration of 100 and the time
// of the play stay fixed. File -1 is the value a plain address gets, as the event test below
// shows.
HistoryEntry Play(std::string address, double position, int file = -1) {
    HistoryEntry entry;
    entry.address = std::move(address);
    entry.file = file;
    entry.position = position;
    entry.duration = 100;
    entry.when = 1797150000;
    return entry;
}

// Matches on the address alone, so ElementsAre checks the order of the list without caring about
// positions or titles.
auto AddressIs(const std::string& address) {
    return Field(&HistoryEntry::address, address);
}

// Five notes leave three entries because the key is the pair of address and file. The two magnet
// plays differ in file and stay apart, while the three plays of the HTTP address collapse into one
// entry that moves to the front.
TEST(PlayHistory, NewestFirstWithOneEntryForEachAddressAndFile) {
    PlayHistory history;
    ASSERT_TRUE(history.Note(Play("http://a/1.mp4", 10)));
    ASSERT_TRUE(history.Note(Play("magnet:?xt=urn:btih:ab", 20, 0)));
    ASSERT_TRUE(history.Note(Play("magnet:?xt=urn:btih:ab", 30, 1)));  // another episode
    HistoryEntry titled = Play("http://a/1.mp4", 40);
    titled.title = "One";
    ASSERT_TRUE(history.Note(titled));
    ASSERT_TRUE(history.Note(Play("http://a/1.mp4", 50)));  // a title once known stays
    // The HTTP address was noted last, so it comes first, then the file 1 episode, then file 0.
    EXPECT_THAT(history.entries(),
                ElementsAre(AddressIs("http://a/1.mp4"), AddressIs("magnet:?xt=urn:btih:ab"),
                            AddressIs("magnet:?xt=urn:btih:ab")));
    // Noting a play that is already listed replaces its position with the newest one, 50, instead
    // of keeping the earlier one.
    EXPECT_EQ(history.entries()[0].position, 50);
    EXPECT_EQ(history.entries()[0].title, "One");
    EXPECT_EQ(history.entries()[1].file, 1);
    // Remove reports whether anything was there, so a second removal of the same pair returns
    // false.
    EXPECT_TRUE(history.Remove("magnet:?xt=urn:btih:ab", 1));
    EXPECT_FALSE(history.Remove("magnet:?xt=urn:btih:ab", 1));
    // Removing file 1 leaves file 0 of the same address untouched.
    EXPECT_EQ(history.Find("magnet:?xt=urn:btih:ab", 0)->position, 20);
    // The HTTP play was noted with file -1, so asking for file 0 of the same address finds
    // nothing.
    EXPECT_FALSE(history.Find("http://a/1.mp4", 0));
}

// Notes five more distinct addresses than the history holds. The five oldest, 0 to 4, are dropped,
// so the front is the last one noted and the back is address 5.
TEST(PlayHistory, KeepsTheNewestUpToItsSize) {
    PlayHistory history;
    for (size_t i = 0; i < PlayHistory::kMaxEntries + 5; ++i) {
        ASSERT_TRUE(history.Note(Play("http://a/" + std::to_string(i), 1)));
    }
    ASSERT_EQ(history.entries().size(), PlayHistory::kMaxEntries);
    EXPECT_EQ(history.entries().front().address,
              "http://a/" + std::to_string(PlayHistory::kMaxEntries + 4));
    EXPECT_EQ(history.entries().back().address, "http://a/5");
}

// Each bad case gets a fresh history, so no earlier entry can hide a refusal. The cases are an
// empty address, an address one byte over kMaxAddress, an address that is not UTF-8, a negative
// position, a too-large position, NaN, and file -2, which is below the -1 that plain addresses
// use.
TEST(PlayHistory, RefusesWhatIsNoPlay) {
    const HistoryEntry cases[] = {
        Play("", 1),
        Play(std::string(PlayHistory::kMaxAddress + 1, 'a'), 1),
        Play("http://a/\xff\xfe", 1),  // not UTF-8: the file is JSON
        Play("http://a/", -1),
        Play("http://a/", 1e12),
        Play("http://a/", std::nan("")),
        Play("http://a/", 1, -2),
    };
    for (const HistoryEntry& entry : cases) {
        PlayHistory history;
        // The address is cut to 20 characters in the failure message so the over-long case does
        // not flood the output.
        EXPECT_FALSE(history.Note(entry)) << entry.address.substr(0, 20) << " " << entry.position;
        EXPECT_TRUE(history.entries().empty());
    }
    // A bad title, unlike a bad address, does not refuse the play: the entry is kept and only its
    // title is blanked.
    PlayHistory history;
    HistoryEntry bad_title = Play("http://a/", 1);
    bad_title.title = "\xc3";
    EXPECT_TRUE(history.Note(bad_title));
    EXPECT_EQ(history.entries()[0].title, "");
}

// ToJson and FromJson round-trip every field checked here and keep the order, newest first.
// Malformed text of any of the listed kinds yields an empty history.
TEST(PlayHistory, ItsFileReadsBackAsItWasAndOnlyWhatIsWellFormed) {
    PlayHistory history;
    history.Note(Play("http://a/1.mp4", 12.5));
    HistoryEntry torrent = Play("magnet:?xt=urn:btih:ab", 61, 2);
    torrent.title = "Show E2.mp4";
    history.Note(torrent);
    const PlayHistory again = PlayHistory::FromJson(history.ToJson());
    // The torrent was noted last, so after the round trip it is entries()[0] and the HTTP play is
    // entries()[1].
    ASSERT_EQ(again.entries().size(), 2u);
    EXPECT_EQ(again.entries()[0].title, "Show E2.mp4");
    EXPECT_EQ(again.entries()[0].file, 2);
    EXPECT_EQ(again.entries()[0].when, 1797150000);
    EXPECT_EQ(again.entries()[1].position, 12.5);

    // Each text fails at a different level: empty, not JSON, the wrong shape at the top, plays
    // that is not a list, items that are not objects or whose address is not a string, a file
    // below -1, and a negative position. In the mixed list all three items are dropped.
    for (const char* text :
         {"", "not json", "[]", R"({"plays": 3})", R"({"plays": [1, "x", {"address": 5}]})",
          R"({"plays": [{"address": "http://a/", "file": -7}]})",
          R"({"plays": [{"address": "http://a/", "position": -1}]})"}) {
        EXPECT_TRUE(PlayHistory::FromJson(text).entries().empty()) << text;
    }
    // A repeated entry is read once, the first (newest) one.
    const PlayHistory twice = PlayHistory::FromJson(
        R"({"plays": [{"address": "http://a/", "position": 9}, {"address": "http://a/", "position": 3}]})");
    // Only one entry survives, and position 9 shows that the first one in the file is the one
    // kept.
    ASSERT_EQ(twice.entries().size(), 1u);
    EXPECT_EQ(twice.entries()[0].position, 9);
}

// The cases pin the two cut-offs. At 4.9 seconds there is no resume, while 5 resumes. With a
// length of 5400, 5130 is exactly 95% and counts as finished, while 5129 resumes. With a duration
// of 0 the end cut-off does not apply, so 300 is resumed.
TEST(ResumePositionTest, WhereItStoppedUnlessJustStartedOrFinished) {
    const struct {
        double position;
        double duration;
        std::optional<double> resume;
    } cases[] = {
        {2467, 5400, 2467},         // "Resumed at 41:07"
        {4.9, 5400, std::nullopt},  // only looked at
        {5, 5400, 5},
        {5130, 5400, std::nullopt},  // the last 5%: watched, starts over
        {5129, 5400, 5129},
        {300, 0, 300},  // a live stream's unknown length
    };
    for (const auto& c : cases) {
        HistoryEntry entry = Play("http://a/", c.position);
        entry.duration = c.duration;
        // Comparing the optionals also checks the no-resume cases, since nullopt equals only
        // nullopt.
        EXPECT_EQ(ResumePosition(entry), c.resume) << c.position << " of " << c.duration;
    }
}

// A report becomes a play only with history true, a type that counts and a numeric time. A time
// report gives write_now false and a pause gives true. For a torrent, the address is built as a
// magnet link from the hash and the file comes from the event.
TEST(PlayFromEventTest, APositionReportOfAPageThatHasSettled) {
    using Json = nlohmann::json;
    // Forty characters is the length the torrent case accepts; the two-character "zz" below is
    // refused.
    const std::string hash(40, 'a');
    const auto play = PlayFromEvent(Json{{"type", "time"},
                                         {"history", true},
                                         {"kind", "video"},
                                         {"address", "https://h/film.mp4"},
                                         {"title", "Film"},
                                         {"time", 41.5},
                                         {"duration", 90.0}});
    ASSERT_TRUE(play);
    EXPECT_EQ(play->entry.address, "https://h/film.mp4");
    EXPECT_EQ(play->entry.file, -1);
    EXPECT_EQ(play->entry.title, "Film");
    EXPECT_EQ(play->entry.position, 41.5);
    EXPECT_FALSE(play->write_now);

    const auto torrent = PlayFromEvent(Json{{"type", "pause"},
                                            {"history", true},
                                            {"kind", "torrent"},
                                            {"hash", hash},
                                            {"file", 3},
                                            {"time", 10.0},
                                            {"duration", 90.0}});
    ASSERT_TRUE(torrent);
    EXPECT_EQ(torrent->entry.address, "magnet:?xt=urn:btih:" + hash);
    EXPECT_EQ(torrent->entry.file, 3);
    EXPECT_TRUE(torrent->write_now);

    // An ended report is stored at its full duration, 90, not at the 89.96 reported, so
    // ResumePosition then treats it as finished.
    const auto ended = PlayFromEvent(Json{{"type", "ended"},
                                          {"history", true},
                                          {"address", "http://h/"},
                                          {"time", 89.96},
                                          {"duration", 90.0}});
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->entry.position, 90.0);

    // Refused here: no history flag, a loaded type, a file: address, no time, a time given as a
    // string, a two-character hash, and a torrent with file -1. A torrent therefore needs a real
    // file index, even though -1 is valid for plain addresses.
    const Json no_plays[] = {
        {{"type", "time"}, {"address", "http://h/"}, {"time", 5.0}},  // before it settled
        {{"type", "loaded"}, {"history", true}, {"address", "http://h/"}, {"time", 5.0}},
        {{"type", "time"}, {"history", true}, {"address", "file:///etc/passwd"}, {"time", 5.0}},
        {{"type", "time"}, {"history", true}, {"address", "http://h/"}},
        {{"type", "time"}, {"history", true}, {"address", "http://h/"}, {"time", "5"}},
        {{"type", "time"},
         {"history", true},
         {"kind", "torrent"},
         {"hash", "zz"},
         {"file", 0},
         {"time", 5.0}},
        {{"type", "time"},
         {"history", true},
         {"kind", "torrent"},
         {"hash", hash},
         {"file", -1},
         {"time", 5.0}},
    };
    for (const Json& event : no_plays) {
        EXPECT_FALSE(PlayFromEvent(event)) << event.dump();
    }
}

}  // namespace
}  // namespace miravue::player_service

namespace miravue::player_service {
namespace {

// Sets every choice field to an accepted value so that the equality checks below cover them all.
// The negative offset and the subtitle track of -1 both fall within the bounds tested further
// down.
PlayChoices SomeChoices() {
    PlayChoices choices;
    choices.audio = TrackChoice{1, "fr",
                                "Fran\xC3\xA7"
                                "ais"};
    choices.subtitle = TrackChoice{-1, "", ""};
    choices.subtitle_offset_ms = -300;
    choices.quality = QualityChoice{0, 240};
    choices.speed = 1.5;
    return choices;
}

// A note with empty choices keeps what the entry had, while a note with any choice replaces the
// whole set. Noting first again restores SomeChoices, which then survives ToJson and FromJson.
TEST(PlayChoicesTest, KeptWithThePositionUntilTheViewerChoosesAgain) {
    PlayHistory history;
    HistoryEntry first = Play("http://a/1.m3u8", 20);
    first.choices = SomeChoices();
    history.Note(first);
    // A report that names no choices (a page of before) keeps them; new ones replace them.
    history.Note(Play("http://a/1.m3u8", 30));
    EXPECT_EQ(history.entries()[0].choices, SomeChoices());
    HistoryEntry again = Play("http://a/1.m3u8", 40);
    // Only speed is set, yet afterwards audio, subtitle, offset and quality are gone from the
    // entry: the set is replaced, not merged.
    again.choices.speed = 2;
    history.Note(again);
    EXPECT_EQ(history.entries()[0].choices, again.choices);

    history.Note(first);
    const PlayHistory read = PlayHistory::FromJson(history.ToJson());
    ASSERT_EQ(read.entries().size(), 1u);
    EXPECT_EQ(read.entries()[0].choices, SomeChoices());
}

// A file written before choices were kept reads as it did, with none chosen.
TEST(PlayChoicesTest, AnOlderHistoryFileReadsWithNoChoices) {
    // A version 1 file with no choices key reads with empty choices, and ToJson then writes no
    // choices key for that entry.
    const PlayHistory read = PlayHistory::FromJson(
        R"({"version": 1, "plays": [{"address": "http://a/", "file": -1, "title": "A",
            "position": 61, "duration": 90, "when": 1797150000}]})");
    ASSERT_EQ(read.entries().size(), 1u);
    EXPECT_EQ(read.entries()[0].position, 61);
    EXPECT_TRUE(read.entries()[0].choices.empty());
    EXPECT_EQ(nlohmann::json::parse(read.ToJson())["plays"][0].contains("choices"), false);
}

// Each field is judged on its own, and a bad one is dropped without dropping the others. Audio
// tracks 0 and 1 are read, but -1 and 256 are not. A subtitle track of -1 is read but -2 is not.
// An offset of 600000 is read, but 600001, -600001 and 1.5 are not. A quality level of -1 is read
// but -2 is not. A speed of 0.25 is read, but 0 and 3.5 are not. Values of the wrong JSON type are
// refused, and a top-level array yields nothing.
TEST(PlayChoicesTest, OnlyWhatIsWithinItsBoundsIsRead) {
    using Json = nlohmann::json;
    // ChoicesToJson followed by ChoicesFromJson gives back a full set unchanged.
    EXPECT_EQ(ChoicesFromJson(ChoicesToJson(SomeChoices())), SomeChoices());
    const struct {
        const char* json;
        bool audio, subtitle, offset, quality, speed;
    } cases[] = {
        {R"({"audio": {"track": 1}, "subtitle": {"track": -1}, "offset": 600000,
             "quality": {"level": -1}, "speed": 0.25})",
         true, true, true, true, true},
        {R"({"audio": {"track": -1}, "subtitle": {"track": -2}, "offset": 600001,
             "quality": {"level": -2}, "speed": 3.5})",
         false, false, false, false, false},
        {R"({"audio": {"track": "1"}, "subtitle": 3, "offset": 1.5, "quality": [], "speed": "2"})",
         false, false, false, false, false},
        {R"({"audio": {"track": 256}, "offset": -600001, "speed": 0})", false, false, false, false,
         false},
        {R"([1, 2])", false, false, false, false, false},
    };
    for (const auto& c : cases) {
        const PlayChoices read = ChoicesFromJson(Json::parse(c.json));
        EXPECT_EQ(read.audio.has_value(), c.audio) << c.json;
        EXPECT_EQ(read.subtitle.has_value(), c.subtitle) << c.json;
        EXPECT_EQ(read.subtitle_offset_ms.has_value(), c.offset) << c.json;
        EXPECT_EQ(read.quality.has_value(), c.quality) << c.json;
        EXPECT_EQ(read.speed.has_value(), c.speed) << c.json;
    }
    // A name too long, or no text, is left out; the track stays.
    const PlayChoices named = ChoicesFromJson(
        Json{{"audio", {{"track", 0}, {"language", std::string(101, 'x')}, {"label", "\xFF"}}}});
    ASSERT_TRUE(named.audio);
    // Track 0 is accepted as an audio track, unlike -1 in the cases above.
    EXPECT_EQ(*named.audio, (TrackChoice{0, "", ""}));
}

// Choices ride in a position report under a choices key, in the same form ChoicesToJson writes,
// and reach the entry unchanged.
TEST(PlayChoicesTest, APositionReportCarriesThem) {
    using Json = nlohmann::json;
    const auto play = PlayFromEvent(Json{{"type", "time"},
                                         {"history", true},
                                         {"address", "https://h/s.m3u8"},
                                         {"time", 41.5},
                                         {"choices", ChoicesToJson(SomeChoices())}});
    ASSERT_TRUE(play);
    EXPECT_EQ(play->entry.choices, SomeChoices());
}

}  // namespace
}  // namespace miravue::player_service
