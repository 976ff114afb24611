/*
 * Sends one input, by path or on an open source, to the KISS log reader, or to the SatNOGS CSV
 * reader for any other format.
 */
#include "read_input.h"

#include "kiss_log_reader.h"
#include "satnogs_csv_reader.h"

namespace mardo {

void ReadInput(InputFormat format, const std::string& path, TelemetryState& state, DecoderHost& host)
{
    if (format == InputFormat::Kiss)
        ReadKissLog(path, state, host);
    else
        ReadSatnogsCsv(path, state, host);
}

void ReadInput(InputFormat format, ByteSource& source, const std::string& name, TelemetryState& state,
               DecoderHost& host)
{
    // Only the SatNOGS reader is given the name; the KISS reader takes none.
    if (format == InputFormat::Kiss)
        ReadKissLog(source, state, host);
    else
        ReadSatnogsCsv(source, name, state, host);
}

} // namespace mardo
