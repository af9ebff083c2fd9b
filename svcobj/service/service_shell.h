#pragma once
// The COM methods that the POSPrinter and CashDrawer interfaces share and
// that both objects answer alike through CDevice. Each object keeps its own
// guard (Call, with its class name as the log source) and says in Lines
// which statistics lines it logs; dispatch ids and signatures are those of
// its own interface, which declares every method here.
#include "svcobj/com/bstr_text.h"
#include "svcobj/com/com_object.h"
#include "svcobj/foundation/opos_codes.h"

#include <string>

namespace zvservice {

// Which of CDevice::Statistics' lines (buffer, String) each call logs.
struct StatisticsLines {
    bool resetBuffer, resetString;
    bool retrieveBuffer, retrieveString;
    bool updateBuffer, updateString;
};

template <class Derived, class Itf, const IID* ItfIid>
class ServiceShell : public zvcom::DispatchObject<Itf, ItfIid> {
public:
    HRESULT STDMETHODCALLTYPE COFreezeEvents(long Freeze, long* pRC) override {
        return Self().Call("COFreezeEvents", pRC, [&] { return Self().FreezeEventsForControlObject(Freeze); });
    }
    HRESULT STDMETHODCALLTYPE GetOpenResult(long* pRC) override {
        return Self().Call("GetOpenResult", pRC, [&] { return Self().m_openResult; });
    }
    HRESULT STDMETHODCALLTYPE ClearInput(long* pRC) override {
        return Self().Call("ClearInput", pRC, [&]() -> long {
            Self().PurgeInputEvents();
            return OPOS_SUCCESS;
        });
    }
    HRESULT STDMETHODCALLTYPE ResetStatistics(BSTR StatisticsBuffer, long* pRC) override {
        constexpr StatisticsLines lines = Derived::kStatisticsLines;
        return Self().Call("ResetStatistics", pRC, [&] {
            return Self().Statistics(Derived::StatisticsCall::Reset, zvcom::AnsiFromBstr(StatisticsBuffer),
                                     lines.resetBuffer, lines.resetString);
        });
    }
    HRESULT STDMETHODCALLTYPE RetrieveStatistics(BSTR* pStatisticsBuffer, long* pRC) override {
        constexpr StatisticsLines lines = Derived::kStatisticsLines;
        return Self().Call("RetrieveStatistics", pRC, [&] {
            const std::string text =
                pStatisticsBuffer != nullptr ? zvcom::AnsiFromBstr(*pStatisticsBuffer) : std::string();
            return Self().Statistics(Derived::StatisticsCall::Retrieve, text, lines.retrieveBuffer,
                                     lines.retrieveString);
        });
    }
    HRESULT STDMETHODCALLTYPE UpdateStatistics(BSTR StatisticsBuffer, long* pRC) override {
        constexpr StatisticsLines lines = Derived::kStatisticsLines;
        return Self().Call("UpdateStatistics", pRC, [&] {
            return Self().Statistics(Derived::StatisticsCall::Update, zvcom::AnsiFromBstr(StatisticsBuffer),
                                     lines.updateBuffer, lines.updateString);
        });
    }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
};

}  // namespace zvservice
