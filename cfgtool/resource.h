// Template and control ids of cfgtool's dialogs; installers' scripts and the
// dialog tests find the controls by these numbers.
#pragma once

#define IDD_ABOUTBOX 100
#define IDD_CFGTOOL_DIALOG 102
#define IDD_USB_PORT 130
#define IDD_PRINTER_PAGE 201
#define IDD_DRAWER_PAGE 202
#define IDD_ETHERNET 203
#define IDD_LOG 204
#define IDD_SERIAL 205
#define IDD_LPT_PORT 206

#define IDR_MAINFRAME 128
#define IDM_ABOUTBOX 0x0010

// Main window
#define IDC_TAB 1000

// Printer page
#define IDC_PRN_DEVICE_NAME 1001
#define IDC_PRN_INTERFACE 1002
#define IDC_PRN_SUMMARY 1003
#define IDC_PRN_NEW 1004
#define IDC_PRN_DELETE 1005
#define IDC_PRN_SAVE 1006
#define IDC_PRN_PORT_CONFIGURE 1007
#define IDC_PRN_LOG_CONFIGURE 1008
#define IDC_PRN_CODE_PAGE 1009
#define IDC_PRN_SET_CODE_PAGE 1010
#define IDC_PRN_PRINT_MODE 1011
#define IDC_PRN_SET_PRINT_MODE 1012
#define IDC_PRN_CHARACTER 1013
#define IDC_PRN_LDN 1017
#define IDC_PRN_SET_CHARACTER 1033

// Drawer page
#define IDC_DRW_LDN 1000
#define IDC_DRW_PULSE_ON 1003
#define IDC_DRW_PULSE_OFF 1004
#define IDC_DRW_DEVICE_NAME 1009
#define IDC_DRW_NEW 1010
#define IDC_DRW_DELETE 1011
#define IDC_DRW_SAVE 1012
#define IDC_DRW_USES_PRINTER 1013
#define IDC_DRW_PIN2 1014
#define IDC_DRW_PIN5 1015
#define IDC_DRW_PIN_GROUP 1016

// Port dialogs
#define IDC_USB_PORT 1008
#define IDC_LPT_PORT 1010
#define IDC_ETH_PORT 1006
#define IDC_ETH_ADDRESS 1019
#define IDC_SER_PORT 1021
#define IDC_SER_BAUD 1024
#define IDC_SER_DATA_BITS 1026
#define IDC_SER_PARITY 1028
#define IDC_SER_STOP_BITS 1030
#define IDC_SER_FLOW 1032

// Log dialog
#define IDC_LOG_LEVEL 1021
#define IDC_LOG_LOCATION 1022
