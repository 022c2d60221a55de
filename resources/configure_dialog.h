// The configuration dialog's template and the ids of its controls, shared by the template and
// the dialog class that fills and reads them.
#pragma once

#include "platform/resource.h"

constexpr int IDC_MANDELBROT = 111;      // check box: first number of FractalType
constexpr int IDC_JULIA = 112;           // three-state box: second number of FractalType
constexpr int IDC_MAXITERATIONS = 113;   // edit field: MaxIterations
constexpr int IDC_FRACTALGROUP = 114;    // group box "Fractal Type"
constexpr int IDC_CALCULATINGGROUP = 115;  // group box "Calculating"
constexpr int IDC_ZOOMFACTOR = 116;      // edit field: ZoomFactor
constexpr int IDC_SHOWSTATUS = 117;      // automatic check box: ShowStatus
constexpr int IDC_LABEL = -1;            // the two static labels

extern const DialogTemplate kConfigureDialog;
