// libFuzzer target: arbitrary print data through the escape-sequence parser
// and its check, arbitrary barcode data through the command set, and
// PrintBarCode's sizing and turning with arbitrary arguments. Nothing may
// crash, read out of bounds or overflow; refusals are OposError.
//
// Built in the native configuration as printer_parser_fuzz. ctest runs it
// for 20 seconds; for a longer run from build/native:
//   mkdir -p fuzz-corpus && svcobj/printer/printer_parser_fuzz fuzz-corpus \
//       ../../svcobj/printer/fuzz/corpus -max_len=64 -timeout=10 -max_total_time=3600
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "svcobj/foundation/errors.h"
#include "svcobj/escpos/cmd.h"
#include "svcobj/printer/barcode.h"
#include "svcobj/printer/opos_data_parser.h"

namespace {
const std::uint8_t kStored[] = {0x1B, 0x61, 0x01, 0x1D, 0x76, 0x30, 0x00};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int mapMode = data[0] % 5;
    const int symbology = data[1];
    std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    OposDataParser parser(mapMode, [](int number) {
        return number % 3 == 0 ? StoredBitmapView{kStored, static_cast<int>(sizeof kStored)} : StoredBitmapView{};
    });
    EscCmd cmd;
    try {
        parser.OposCmdAndDataParing(text, cmd);
    } catch (const OposError&) {
    }
    parser.CheckEscapeSequences(text);
    // A second parse with the attributes the first one left behind.
    try {
        parser.OposCmdAndDataParing(text, cmd);
    } catch (const OposError&) {
    }

    EscCmd barcodes;
    using Op = int (EscCmd::*)(std::string_view, int);
    const Op ops[] = {&EscCmd::PrintUpcBarCode,   &EscCmd::PrintEanBarCode,   &EscCmd::PrintCode93BarCode,
                      &EscCmd::PrintItfBarCode,   &EscCmd::PrintCodabarBarCode, &EscCmd::PrintOtherBarCode,
                      &EscCmd::PrintCode128BarCode};
    for (Op op : ops) {
        try {
            (barcodes.*op)(text, symbology);
        } catch (const OposError&) {
        }
    }
    barcodes.PrintPdf417(text);
    barcodes.PrintQrCode(text, 0);

    // PrintBarCode: symbology, sizes (negative ones too), alignment,
    // rotation and paper from the first bytes, the data from the rest.
    if (size >= 8) {
        static const long kSymbologies[] = {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 201, 204};
        static const long kRotations[] = {0x0001, 0x0101, 0x0102, 0x0103};
        BarCodeRequest r;
        r.station = 2;
        r.symbology = kSymbologies[data[1] % 12];
        r.width = static_cast<std::int16_t>(data[2] | data[3] << 8);
        r.height = static_cast<std::int16_t>(data[4] | data[5] << 8);
        r.alignment = data[6] % 4 == 3 ? data[6] * 4 : -1 - data[6] % 4;
        r.textPosition = -11 - data[7] % 3;
        r.rotation = kRotations[(data[7] >> 2) % 4];
        r.lineDots = data[7] & 0x80 ? 384 : 576;
        r.data = std::string_view(reinterpret_cast<const char*>(data + 8), size - 8);
        EscCmd symbol;
        int length = 0;
        try {
            AppendBarCode(symbol, mapMode, r, data[0] & 0x80 ? &length : nullptr);
        } catch (const OposError&) {
        }
    }
    return 0;
}
