/*
 * Numbers that tie the agent's code to its dialog and icon resources.
 */
#pragma once

#define IDD_RAVLO_DIALOG 102
#define IDR_RAVLO_ICON 128
