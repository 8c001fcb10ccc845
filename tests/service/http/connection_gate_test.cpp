// How the service keeps connections: whole requests are answered one after another on one
// connection, and a connection that sends no whole request in time, or that waits beyond the
// number kept, is closed without having held a worker.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "http/request_head.h"
#include "support/raw_connection.h"
#include "support/running_service.h"

namespace miravue::player_service {
namespace {

using testing::HasSubstr;

struct HeadCase {
    const char* name;
    std::string received;
    std::optional<size_t> head_length;
    Lane lane;
};

void PrintTo(const HeadCase& head, std::ostream* os) {
    *os << head.name;
}

class RequestHeadTest : public testing::TestWithParam<HeadCase> {};

TEST_P(RequestHeadTest, EndAndLane) {
    EXPECT_EQ(CompleteHeadLength(GetParam().received), GetParam().head_length);
    EXPECT_EQ(LaneOf(GetParam().received), GetParam().lane);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestHeadTest,
    testing::Values(
        HeadCase{"Key", "GET /key HTTP/1.1\r\nHost: h\r\n\r\n", 30, Lane::kQuick},
        HeadCase{"PlayWithBodyAfter", "GET /play?k=1&u=x HTTP/1.1\r\n\r\nGET /x", 30, Lane::kQuick},
        HeadCase{"Asset", "GET /page/player.js HTTP/1.1\n\n", 30, Lane::kQuick},
        HeadCase{"Unfinished", "GET /key HTTP/1.1\r\nHost: h\r\n", std::nullopt, Lane::kQuick},
        HeadCase{"Stream", "GET /stream/ab/0 HTTP/1.1\r\n\r\n", 29, Lane::kGeneral},
        HeadCase{"Resolve", "GET /resolve?u=x HTTP/1.1\r\n\r\n", 29, Lane::kGeneral},
        HeadCase{"KeyLookalike", "GET /keys HTTP/1.1\r\n\r\n", 22, Lane::kGeneral},
        HeadCase{"PostToKey", "POST /key HTTP/1.1\r\n\r\n", 22, Lane::kGeneral},
        HeadCase{"NoTarget", "GET\r\n\r\n", 7, Lane::kGeneral},
        HeadCase{"Empty", "", std::nullopt, Lane::kGeneral}),
    [](const testing::TestParamInfo<HeadCase>& test) { return std::string(test.param.name); });

class ConnectionGateTest : public testing::Test {
  protected:
    void Start(GateLimits limits) {
        service_ = std::make_unique<RunningService>("connection_gate_test", Engines{}, limits);
        ASSERT_TRUE(service_->ok());
        host_ = "127.0.0.1:" + std::to_string(service_->port());
        page_ = service_->OpenPage();
        ASSERT_FALSE(page_.empty());
    }
    // Not found, from other workers than the key's; a page's token lets it through the guard.
    std::string NothingRequest() const {
        return "GET /nothing HTTP/1.1\r\nHost: " + host_ + "\r\nX-Miravue-Page: " + page_ +
               "\r\n\r\n";
    }
    std::string KeyRequest(const std::string& more_headers = "") const {
        return "GET /key HTTP/1.1\r\nHost: " + host_ + "\r\n" + more_headers + "\r\n";
    }

    std::unique_ptr<RunningService> service_;
    std::string host_;
    std::string page_;
};

TEST_F(ConnectionGateTest, AnswersRequestsOneAfterAnotherOnOneConnection) {
    Start({});
    RawConnection connection(service_->port());
    ASSERT_TRUE(connection.Send(KeyRequest()));
    const std::string first = connection.ReadAnswer();
    EXPECT_EQ(StatusOf(first), 200);
    EXPECT_THAT(first, HasSubstr("/play?k="));
    // Later on the same connection, a request that goes to other workers.
    ASSERT_TRUE(connection.Send(NothingRequest()));
    EXPECT_EQ(StatusOf(connection.ReadAnswer()), 404);
    ASSERT_TRUE(connection.Send(KeyRequest("Connection: close\r\n")));
    bool closed = false;
    EXPECT_EQ(StatusOf(connection.ReadUntilClosed(&closed)), 200);
    EXPECT_TRUE(closed);
}

TEST_F(ConnectionGateTest, AnswersRequestsSentTogetherInTheirOrder) {
    Start({});
    RawConnection connection(service_->port());
    ASSERT_TRUE(
        connection.Send(KeyRequest() + NothingRequest() + KeyRequest("Connection: close\r\n")));
    bool closed = false;
    const std::string answers = connection.ReadUntilClosed(&closed);
    EXPECT_TRUE(closed);
    const size_t first = answers.find("HTTP/1.1 200");
    const size_t second = answers.find("HTTP/1.1 404", first);
    const size_t third = answers.find("HTTP/1.1 200", second);
    EXPECT_NE(first, std::string::npos) << answers;
    EXPECT_NE(second, std::string::npos) << answers;
    EXPECT_NE(third, std::string::npos) << answers;
}

TEST_F(ConnectionGateTest, ClosesAConnectionWhoseHeadDoesNotArriveInTime) {
    Start(GateLimits{std::chrono::milliseconds(200), 512});
    RawConnection unfinished(service_->port(), 30);
    ASSERT_TRUE(unfinished.Send("GET /key HTTP/1.1\r\nHost: "));
    RawConnection silent(service_->port(), 30);
    // Closed by the service; the client's own wait (30 s) would give an empty read instead.
    bool closed = false;
    EXPECT_EQ(unfinished.ReadUntilClosed(&closed), "");
    EXPECT_TRUE(closed);
    closed = false;
    EXPECT_EQ(silent.ReadUntilClosed(&closed), "");
    EXPECT_TRUE(closed);
    // An idle connection after an answer is closed the same way.
    RawConnection idle(service_->port(), 30);
    ASSERT_TRUE(idle.Send(KeyRequest()));
    closed = false;
    EXPECT_EQ(StatusOf(idle.ReadUntilClosed(&closed)), 200);
    EXPECT_TRUE(closed);
}

TEST_F(ConnectionGateTest, TheOldestWaitingConnectionsMakeWayForNewOnes) {
    Start(GateLimits{std::chrono::minutes(5), 4});
    std::vector<std::unique_ptr<RawConnection>> waiting;
    for (int i = 0; i < 10; ++i) {
        waiting.push_back(std::make_unique<RawConnection>(service_->port(), 30));
        ASSERT_TRUE(waiting.back()->Send("GET /key HTTP/1.1\r\n"));
    }
    // The first ones are closed long before their five minutes are up.
    bool closed = false;
    waiting.front()->ReadUntilClosed(&closed);
    EXPECT_TRUE(closed);
    // The newest finishes its request and is answered.
    ASSERT_TRUE(waiting.back()->Send("Host: " + host_ + "\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(StatusOf(waiting.back()->ReadUntilClosed()), 200);
}

}  // namespace
}  // namespace miravue::player_service
