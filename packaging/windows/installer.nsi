; The per-user Windows installer. packaging/package compiles it with:
;   VERSION  the launcher's version (1.0.0)
;   SOURCE   the folder the zip holds as vyn-web\ (vyn-web.exe, WebView2Loader.dll with its
;            licence, and node\)
;   ICON     the application icon
;   OUTFILE  the setup program to write
;
; The launcher keeps its data beside itself (workspace, vyn-home, .npm-cache, vyn-web.json),
; so it is installed where the user can write, for this user only, without asking for an
; administrator. Uninstalling and installing over an older version touch the program files
; only: nothing the user made is ever removed.
; 64-bit, as the launcher is: the installer runs wherever the launcher can.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define PRODUCT "VYN Web"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\vyn-web"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\vyn-web"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "vynweb"
VIAddVersionKey /LANG=1033 "LegalCopyright" "vynweb"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!addincludedir "${__FILEDIR__}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\vyn-web.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!include "webview2_check.nsh"

; A running copy in the folder: its window, or the service it started (node.exe). Windows
; refuses to open a running program for writing, whoever started it, so that is how one is
; found. Asked before any file is touched: replacing files under the live service would
; break it, and a program file in use cannot be replaced, leaving a half-updated install.
; The user closes the window and retries, or cancels and nothing is changed (the silent
; default: a silent run ends with status 2 and changes nothing).
!macro IS_RUNNING FILE
  ${If} ${FileExists} "$INSTDIR\${FILE}"
    ClearErrors
    FileOpen $0 "$INSTDIR\${FILE}" a
    ${If} ${Errors}
      StrCpy $1 "${FILE}"
    ${Else}
      FileClose $0
    ${EndIf}
  ${EndIf}
!macroend
!macro CLOSE_RUNNING_COPY UN
Function ${UN}CloseRunningCopy
  Push $0
  Push $1
  check:
  StrCpy $1 ""
  !insertmacro IS_RUNNING "vyn-web.exe"
  !insertmacro IS_RUNNING "node\node.exe"
  ${If} $1 != ""
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} is running from$\r$\n$INSTDIR$\r$\n$\r$\nClose its window, then choose Retry. Cancel changes nothing." /SD IDCANCEL IDRETRY check
    Pop $1
    Pop $0
    Abort
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_COPY ""
!insertmacro CLOSE_RUNNING_COPY "un."

Function .onInit
  SetShellVarContext current
  ; Before anything is installed, so the user learns it first; the install goes on, since
  ; the runtime can come later.
  Call WarnWithoutWebView2
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Install"
  Call CloseRunningCopy
  SetOutPath "$INSTDIR"
  ; An older version's Node.js goes first, so that no file of it outlives the upgrade.
  RMDir /r "$INSTDIR\node"
  File "${SOURCE}/vyn-web.exe"
  File "${SOURCE}/WebView2Loader.dll"
  File "${SOURCE}/WebView2Loader-LICENSE.txt"
  File /r "${SOURCE}/node"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortcut "${SHORTCUT}" "$INSTDIR\vyn-web.exe" "" "$INSTDIR\vyn-web.exe" 0

  ; "Apps & features" lists per-user programs from the user's own hive.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "vynweb"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vyn-web.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  ; The program files only. workspace, vyn-home, .npm-cache and vyn-web.json stay, and so
  ; does the folder while they are in it.
  Call un.CloseRunningCopy
  Delete "$INSTDIR\vyn-web.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\WebView2Loader-LICENSE.txt"
  RMDir /r "$INSTDIR\node"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"

  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
