; Whether the WebView2 runtime is there, found the way the launcher finds it: for each
; release channel, most stable first, the machine-wide install (32-bit registry view) and
; then the user's own; a channel's ClientState names the version folder, or its Clients key
; gives the version and the folder it lives in; the folder's name must be a version the
; launcher accepts and its x64 runtime DLL must really be there, since an uninstall can
; leave registry values behind. The installer only tells: it downloads nothing.
!define WEBVIEW2_MINIMUM "86.0.616.0"
!define EDGE_UPDATE "Software\Microsoft\EdgeUpdate"

; $0: a version folder. Sets $1 to 1 when it holds a runtime the launcher can use.
Function RuntimeInFolder
  StrCpy $1 0
  ${If} $0 == ""
    Return
  ${EndIf}
  ${GetFileName} "$0" $2
  ${VersionCompare} "$2" "${WEBVIEW2_MINIMUM}" $3
  ${If} $3 == 2
    Return
  ${EndIf}
  ${If} ${FileExists} "$0\EBWebView\x64\EmbeddedBrowserWebView.dll"
    StrCpy $1 1
  ${EndIf}
FunctionEnd

!macro WEBVIEW2_IN_HIVE ROOT VIEW CHANNEL
  ${If} $1 != 1
    SetRegView ${VIEW}
    ReadRegStr $0 ${ROOT} "${EDGE_UPDATE}\ClientState\${CHANNEL}" "EBWebView"
    Call RuntimeInFolder
  ${EndIf}
  ${If} $1 != 1
    ReadRegStr $4 ${ROOT} "${EDGE_UPDATE}\Clients\${CHANNEL}" "pv"
    ReadRegStr $5 ${ROOT} "${EDGE_UPDATE}\Clients\${CHANNEL}" "location"
    ${If} $4 != ""
    ${AndIf} $5 != ""
      StrCpy $0 "$5\$4"
      Call RuntimeInFolder
    ${EndIf}
  ${EndIf}
!macroend

!macro WEBVIEW2_CHANNEL CHANNEL
  !insertmacro WEBVIEW2_IN_HIVE HKLM 32 "${CHANNEL}"
  !insertmacro WEBVIEW2_IN_HIVE HKCU 64 "${CHANNEL}"
!macroend

Function WarnWithoutWebView2
  StrCpy $1 0
  !insertmacro WEBVIEW2_CHANNEL "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}" ; Stable
  !insertmacro WEBVIEW2_CHANNEL "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}" ; Beta
  !insertmacro WEBVIEW2_CHANNEL "{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}" ; Dev
  !insertmacro WEBVIEW2_CHANNEL "{65C35B14-6C1D-4122-AC46-7148CC9D6497}" ; Canary
  SetRegView default
  ${If} $1 != 1
    MessageBox MB_OK|MB_ICONINFORMATION "${PRODUCT} needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.$\n$\nInstall the Evergreen WebView2 Runtime from https://developer.microsoft.com/microsoft-edge/webview2/ and then start ${PRODUCT}." /SD IDOK
  ${EndIf}
FunctionEnd
