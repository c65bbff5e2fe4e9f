/*
 * Checks that classify_http_error applies its rules in order and keeps every layer's text in the
 * message. Several of the kind cases match two rules at once, so that swapping those rules would
 * fail the test.
 */
#include "http/classify.h"

#include <gtest/gtest.h>

namespace vl::http {
namespace {

TEST(ClassifyHttpError, KindsInRuleOrder) {
    using C = FailureCategory;
    using M = CauseMark;
    struct Case {
        ClientFailure failure;
        HttpErrorKind kind;
    };
    // Holds none of the searched phrases, so in the cases that use it the category, the marks or
    // the causes' text decide.
    const std::string send = "error sending request for url (http://h/)";
    // The Redirect case, for example, mentions both an invalid url and a dns error, yet its
    // category is tested before any text.
    const Case cases[] = {
        {{C::Sending, send, {{"client error (Connect)", M::ConnectFailed}, {"operation timed out", M::TimeLimit}}}, HttpErrorKind::Timeout},
        {{C::Body, send, {{"io", M::IoTimedOut}}}, HttpErrorKind::Timeout},
        {{C::Redirect, "invalid url in dns error", {}}, HttpErrorKind::TooManyRedirects},
        {{C::Building, "builder error", {{"tls"}}}, HttpErrorKind::InvalidUrl},
        {{C::Sending, send, {{"client error (Connect)", M::ConnectFailed}, {"dns error"}, {"Could not resolve host: h"}}}, HttpErrorKind::Dns},
        {{C::Sending, send, {{"No Such Host is known"}}}, HttpErrorKind::Dns},
        {{C::Sending, send, {{"client error (Connect)", M::ConnectFailed}, {"invalid peer certificate"}}}, HttpErrorKind::Tls},
        {{C::Sending, "error sending request for url (http://tls.example/)", {{"client error (Connect)", M::ConnectFailed}}}, HttpErrorKind::Tls},
        {{C::Sending, send, {{"client error (Connect)", M::ConnectFailed}, {"Connection refused"}}}, HttpErrorKind::Connect},
        {{C::Sending, send, {{"Relative URL without a base"}}}, HttpErrorKind::InvalidUrl},
        {{C::Body, send, {{"Failure when receiving data from the peer"}}}, HttpErrorKind::Other},
    };
    for (const auto& c : cases) EXPECT_EQ(classify_http_error(c.failure).kind, c.kind) << classify_http_error(c.failure).message;
}

TEST(ClassifyHttpError, MessageJoinsEveryLayer) {
    ClientFailure failure{FailureCategory::Sending, "outer", {{"same"}, {"same"}, {"Inner"}}};
    EXPECT_EQ(classify_http_error(failure).message, "outer: same: same: Inner");
    EXPECT_EQ(classify_http_error({FailureCategory::Other, "alone", {}}).message, "alone");
}

}  // namespace
}  // namespace vl::http
