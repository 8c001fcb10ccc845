#pragma once
// Who may call a route, beyond what every request shows first (a Host of ours, a peer of our
// user, a body framed as ours are). Each route of the route table says which it wants. Nothing
// a browser attaches by itself (a cookie, a Referer) counts for any of them.

namespace miravue::player_service {

enum class Authority {
    kAnyone,     // the key endpoint and the page's static assets
    kPlayPage,   // a top-level page (/play, /history): answered to anyone, but only the login's
                 // secret or a one-time address the service handed out starts anything
    kPageToken,  // the token of a page the service made, in the X-Miravue-Page header
    kMediaCapability,  // an unguessable path the service handed to a page for one resource
};

}  // namespace miravue::player_service
