#pragma once

#include "mardo_version.h"

namespace mardo {

// Texts the program shows about itself.
inline constexpr const char* MainWindowCaption = "MARDO-x Telemetry Beacon Decoder (QX0ZZ)   ";
inline constexpr const char* ProgramTitle = "MARDO Telemetry Decoder";
inline constexpr const char* MakerCallSign = "QX0ZZ";
inline constexpr const char* VersionNumber = ProgramVersion;
inline constexpr const char* ReleaseDate = "17 Feb 2022";
inline constexpr const char* RightsNoticeLine1 = "Copyright (c) 2022 QX0ZZ";
// Our sources are ISC; the program as shipped links QCustomPlot (GPL-3+),
// so the whole is distributed under the GPL (LICENSE says the same).
inline constexpr const char* RightsNoticeLine2 = "ISC licence; as shipped GPL-3+";
inline constexpr const char* Homepage = "qx0zz.example.org";
inline constexpr const char* EmailAddress = "qx0zz@example.org";

// The warranty disclaimer, in the words of the ISC licence.
inline constexpr const char* Disclaimer =
    "THE SOFTWARE IS PROVIDED \"AS IS\" AND THE AUTHOR DISCLAIMS ALL WARRANTIES WITH REGARD TO THIS SOFTWARE "
    "INCLUDING ALL IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS. IN NO EVENT SHALL THE AUTHOR BE LIABLE FOR "
    "ANY SPECIAL, DIRECT, INDIRECT, OR CONSEQUENTIAL DAMAGES OR ANY DAMAGES WHATSOEVER RESULTING FROM LOSS OF USE, "
    "DATA OR PROFITS, WHETHER IN AN ACTION OF CONTRACT, NEGLIGENCE OR OTHER TORTIOUS ACTION, ARISING OUT OF OR IN "
    "CONNECTION WITH THE USE OR PERFORMANCE OF THIS SOFTWARE.";

} // namespace mardo
