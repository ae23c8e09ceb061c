#pragma once

#include "testsession.h"

namespace pagetest {

// Hands a page its board whichever face its setKelb takes: the board session
// as it is, or the connection object behind it for the pages that still ask
// for more than the session offers. The suites then neither include the
// connection object's header nor change when a page moves to the session.
template <typename Page> void setKelb(Page &page, BoardSession *session)
{
    if constexpr (requires { page.setKelb(session); }) {
        page.setKelb(session);
    } else {
        page.setKelb(testsession::kelbOf(session));
    }
}

} // namespace pagetest
