// The first page: the greeting on a full-page picture.
#pragma once

#include "app/pages/CWizPage.h"

constexpr UINT IDD_FIRST_PAGE = 152;
constexpr UINT IDB_FIRST_PAGE = 151;

class CFirstPage : public CWizPage {
public:
    CFirstPage();
    BOOL OnSetActive() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
};
