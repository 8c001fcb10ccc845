; Miravue for Windows: the program and its player service under Program Files, the service
; started at each logon of the user who installs it and right away after installing.
;
; makensis -DOUTFILE=... -DPROGRAM_EXE=... -DSERVICE_EXE=... -DSERVICE_ARGUMENTS=...
;          -DVERSION=... -DICON=... -DNOTICES=... -DTARGET=x86-unicode|amd64-unicode miravue.nsi
; The whole installer is one file; /S installs silently, and so does uninstall.exe /S.

!macro Require NAME
  !ifndef ${NAME}
    !error "give -D${NAME}=... (see the top of this file)"
  !endif
!macroend
!insertmacro Require OUTFILE
!insertmacro Require PROGRAM_EXE
!insertmacro Require SERVICE_EXE
!insertmacro Require VERSION
!insertmacro Require ICON
!insertmacro Require NOTICES
!insertmacro Require TARGET
!ifndef SERVICE_ARGUMENTS
  !define SERVICE_ARGUMENTS "--logon"
!endif

Unicode true
Target ${TARGET}
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!define PRODUCT "Miravue"
!define SERVICE_NAME "Miravue player service"
; The service's hidden window; closing it stops the service (service).
!define SERVICE_WINDOW_CLASS "MiravuePlayerService"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Miravue"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
!if ${TARGET} == "amd64-unicode"
  InstallDir "$PROGRAMFILES64\${PRODUCT}"
!else
  InstallDir "$PROGRAMFILES\${PRODUCT}"
!endif
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PRODUCT}"

!include "MUI2.nsh"
!include "WinMessages.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\miravue.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(StartNow)"
; The licences of what it installs; reading them is not a condition of installing.
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "$(NoticesBottom)"
!insertmacro MUI_PAGE_LICENSE "${NOTICES}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"
LangString StartNow ${LANG_ENGLISH} "Start Miravue now"
LangString StartNow ${LANG_SIMPCHINESE} "立即启动 Miravue"
LangString NoticesBottom ${LANG_ENGLISH} "These notices are also installed as LICENSES.txt beside the programs."
LangString NoticesBottom ${LANG_SIMPCHINESE} "这些声明也会作为 LICENSES.txt 安装在程序旁边。"
LangString UninstallShortcut ${LANG_ENGLISH} "Uninstall Miravue"
LangString UninstallShortcut ${LANG_SIMPCHINESE} "卸载 Miravue"

; A running service holds its exe open and the port busy: close it and wait for it to end.
!macro CloseRunningService
  StrCpy $1 0
  close_loop:
    FindWindow $0 "${SERVICE_WINDOW_CLASS}"
    StrCmp $0 0 close_done
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=2000
    Sleep 100
    IntOp $1 $1 + 1
    IntCmp $1 50 close_done close_loop close_done
  close_done:
!macroend

Function .onInit
  !if ${TARGET} == "amd64-unicode"
    SetRegView 64
  !endif
FunctionEnd

Function un.onInit
  !if ${TARGET} == "amd64-unicode"
    SetRegView 64
  !endif
FunctionEnd

Section "Miravue" SecMain
  SectionIn RO
  !insertmacro CloseRunningService
  SetOutPath "$INSTDIR"
  File "/oname=miravue.exe" "${PROGRAM_EXE}"
  File "/oname=miravue-player-service.exe" "${SERVICE_EXE}"
  File "/oname=LICENSES.txt" "${NOTICES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; Shortcuts for every user of the machine, as the files are.
  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\miravue.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\$(UninstallShortcut).lnk" "$INSTDIR\uninstall.exe"

  ; The service belongs to the session of the user who installs it.
  WriteRegStr HKCU "${RUN_KEY}" "${SERVICE_NAME}" '"$INSTDIR\miravue-player-service.exe" ${SERVICE_ARGUMENTS}'

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\miravue.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; Started now as at logon, so that F9 works without signing out and in.
  Exec '"$INSTDIR\miravue-player-service.exe" ${SERVICE_ARGUMENTS}'
SectionEnd

Section "Uninstall"
  !insertmacro CloseRunningService
  DeleteRegValue HKCU "${RUN_KEY}" "${SERVICE_NAME}"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  ; Named in the language the installer ran in, which may not be the uninstaller's.
  Delete "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\卸载 ${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  Delete "$INSTDIR\miravue.exe"
  Delete "$INSTDIR\miravue-player-service.exe"
  Delete "$INSTDIR\LICENSES.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only if empty: a user's own files in the folder stay.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
