; SPDX-FileCopyrightText: 2026 The Tarnovel developers
; SPDX-License-Identifier: GPL-3.0-or-later
; Installs Tarnovel for the current user, with no administrator rights, in
; Simplified Chinese unless the user picks English.
; makensis -DVERSION=… -DSTAGE=<folder of the files> -DSHIPPED_FILES=<list>
;          -DBUILD_DEFINES=<installer/build.nsh of the build> -DICON=… -DOUTFILE=…
; A 64-bit installer for the 64-bit programs; Wine runs it without 32-bit support.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include WordFunc.nsh
!include WinMessages.nsh
!include FileFunc.nsh
!include "${BUILD_DEFINES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnovel"
; Where QSettings("Tarnovel", "Tarnovel") keeps the windows' settings.
!define SETTINGS_KEY "Software\Tarnovel"
!define START_MENU "$SMPROGRAMS\Tarnovel"
; Tarnovel offered in "Open with" for tag tables, without taking a default.
!define PROG_ID "Tarnovel.TagTable"
!define CLASSES "Software\Classes"
; The exit status of a silent run that found Tarnovel running.
!define EXIT_TARNOVEL_RUNS 3

Name "Tarnovel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tarnovel"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

BrandingText "Tarnovel ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC
; Every language is offered, whatever the system's code page.
!define MUI_LANGDLL_ALLLANGUAGES
!define MUI_LANGDLL_WINDOWTITLE "安装语言 / Installer Language"
!define MUI_LANGDLL_INFO "请选择安装程序的语言。$\r$\nPlease select a language."
!define MUI_LANGDLL_REGISTRY_ROOT HKCU
!define MUI_LANGDLL_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "InstallerLanguage"

!define MUI_WELCOMEPAGE_TEXT "$(WelcomeText)"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\tarnovel.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(RunTarnovel)"
; The finish page's second checkbox, used for the desktop shortcut.
!define MUI_FINISHPAGE_SHOWREADME ""
!define MUI_FINISHPAGE_SHOWREADME_TEXT "$(DesktopShortcut)"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION CreateDesktopShortcut
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the default one.
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_RESERVEFILE_LANGDLL

LangString WelcomeText ${LANG_SIMPCHINESE} "此程序将在你的电脑上安装 Tarnovel ${VERSION}：把西门子 S7-200 PLC 地址换算成 Modbus 地址的窗口程序和命令行。$\r$\n$\r$\n只为当前用户安装，不需要管理员权限。$\r$\n$\r$\n点击 [下一步(N)] 继续。"
LangString WelcomeText ${LANG_ENGLISH} "This installs Tarnovel ${VERSION} on your computer: the windows and the command line that turn Siemens S7-200 PLC addresses into Modbus addresses.$\r$\n$\r$\nIt installs for you alone and needs no administrator rights.$\r$\n$\r$\nClick Next to continue."
LangString ProgramsSection ${LANG_SIMPCHINESE} "Tarnovel 程序"
LangString ProgramsSection ${LANG_ENGLISH} "Tarnovel programs"
LangString ProgramsText ${LANG_SIMPCHINESE} "窗口程序 tarnovel.exe、命令行 tarnovel-cli.exe、说明文件和开始菜单项。"
LangString ProgramsText ${LANG_ENGLISH} "The windows (tarnovel.exe), the command line (tarnovel-cli.exe), their notes and the Start-menu entries."
LangString PathSection ${LANG_SIMPCHINESE} "加入 PATH 环境变量"
LangString PathSection ${LANG_ENGLISH} "Add to PATH"
LangString PathText ${LANG_SIMPCHINESE} "把安装文件夹加入当前用户的 PATH，在任何命令提示符中都能直接运行 tarnovel-cli。"
LangString PathText ${LANG_ENGLISH} "Adds the installation folder to your PATH, so that tarnovel-cli runs in any Command Prompt."
LangString PathTooLong ${LANG_SIMPCHINESE} "PATH 环境变量太长，安装程序无法安全地修改它，因此没有加入 Tarnovel 的文件夹。"
LangString PathTooLong ${LANG_ENGLISH} "Your PATH is too long for the installer to change safely, so Tarnovel's folder was not added to it."
LangString CloseTarnovel ${LANG_SIMPCHINESE} "Tarnovel 正在运行。请先关闭 Tarnovel 的窗口和命令行，再点“重试”。"
LangString CloseTarnovel ${LANG_ENGLISH} "Tarnovel is running. Close its windows and its command line, then click Retry."
LangString KeepSettings ${LANG_SIMPCHINESE} "保留 Tarnovel 的设置（起始地址、PLC 型号等）吗？$\r$\n$\r$\n“是”：保留，以后重新安装时沿用。$\r$\n“否”：一并删除。"
LangString KeepSettings ${LANG_ENGLISH} "Keep Tarnovel's settings (start address, PLC family and so on)?$\r$\n$\r$\nYes keeps them for a later installation; No removes them too."
LangString RunTarnovel ${LANG_SIMPCHINESE} "运行 Tarnovel"
LangString RunTarnovel ${LANG_ENGLISH} "Run Tarnovel"
LangString DesktopShortcut ${LANG_SIMPCHINESE} "创建桌面快捷方式"
LangString DesktopShortcut ${LANG_ENGLISH} "Create a desktop shortcut"
LangString CommandLineEntry ${LANG_SIMPCHINESE} "Tarnovel 命令行"
LangString CommandLineEntry ${LANG_ENGLISH} "Tarnovel command line"
LangString CommandLineHint ${LANG_SIMPCHINESE} "在安装文件夹中打开命令提示符，运行 tarnovel-cli"
LangString CommandLineHint ${LANG_ENGLISH} "A Command Prompt in the installation folder, for tarnovel-cli"
LangString ReadmeEntry ${LANG_SIMPCHINESE} "使用说明"
LangString ReadmeEntry ${LANG_ENGLISH} "README"
LangString UninstallEntry ${LANG_SIMPCHINESE} "卸载 Tarnovel"
LangString UninstallEntry ${LANG_ENGLISH} "Uninstall Tarnovel"
LangString TagTableType ${LANG_SIMPCHINESE} "Tarnovel 点表"
LangString TagTableType ${LANG_ENGLISH} "Tarnovel tag table"

VIProductVersion "${VERSION}.0"
!macro VersionKeys LANG DESCRIPTION COPYRIGHT
  VIAddVersionKey /LANG=${LANG} "ProductName" "Tarnovel"
  VIAddVersionKey /LANG=${LANG} "ProductVersion" "${VERSION}"
  VIAddVersionKey /LANG=${LANG} "FileVersion" "${VERSION}"
  VIAddVersionKey /LANG=${LANG} "FileDescription" "${DESCRIPTION}"
  VIAddVersionKey /LANG=${LANG} "LegalCopyright" "${COPYRIGHT}"
!macroend
!insertmacro VersionKeys ${LANG_ENGLISH} "Tarnovel installer" \
  "Copyright 2026 The Tarnovel developers. GPL-3.0-or-later."
!insertmacro VersionKeys ${LANG_SIMPCHINESE} "Tarnovel 安装程序" \
  "版权所有 2026 Tarnovel 开发者。GPL-3.0 或更高版本。"

; The files of the list are installed, and removed again, one by one.
!macro InstallShippedFile NAME
  File "${STAGE}\${NAME}"
!macroend
!macro RemoveShippedFile NAME
  Delete "$INSTDIR\${NAME}"
!macroend

; TarnovelRuns: $0 is 1 while Tarnovel runs. The windows hold the mutex; an
; exe of the folder that cannot be opened for writing runs too (the command
; line, or a version from before the mutex).
!macro ExeInUse NAME
  ${If} ${FileExists} "$INSTDIR\${NAME}"
    ClearErrors
    FileOpen $2 "$INSTDIR\${NAME}" a
    ${If} ${Errors}
      StrCpy $0 1
    ${Else}
      FileClose $2
    ${EndIf}
  ${EndIf}
!macroend
!macro TarnovelRunsFunction PREFIX
Function ${PREFIX}TarnovelRuns
  StrCpy $0 0
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r1'
  ${If} $1 P<> 0
    System::Call 'kernel32::CloseHandle(p r1)'
    StrCpy $0 1
  ${EndIf}
  !insertmacro ExeInUse tarnovel.exe
  !insertmacro ExeInUse tarnovel-cli.exe
FunctionEnd
!macroend

; Asks the user to close Tarnovel until it no longer runs. Cancelled, or in
; a silent run, it ends the run with EXIT_TARNOVEL_RUNS and changes nothing.
!macro WaitUntilClosedFunction PREFIX
Function ${PREFIX}WaitUntilClosed
  ${Do}
    Call ${PREFIX}TarnovelRuns
    ${IfThen} $0 == 0 ${|} ${ExitDo} ${|}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(CloseTarnovel)" /SD IDCANCEL IDRETRY retry
    SetErrorLevel ${EXIT_TARNOVEL_RUNS}
    Quit
    retry:
  ${Loop}
FunctionEnd
!macroend

!insertmacro TarnovelRunsFunction ""
!insertmacro TarnovelRunsFunction "un."
!insertmacro WaitUntilClosedFunction ""
!insertmacro WaitUntilClosedFunction "un."

; ReadPath: $0 is the user's own PATH, and $1 is 1 when it can be changed
; safely: absent, or short enough to be read whole and written back.
!define /math PATH_ROOM ${NSIS_MAX_STRLEN} - 2
!macro ReadPathFunction PREFIX
Function ${PREFIX}ReadPath
  StrCpy $1 1
  ClearErrors
  ReadRegStr $0 HKCU "Environment" "Path"
  ${If} ${Errors}
    ; Unreadable but there: too long for NSIS's strings, or not a string.
    StrCpy $0 ""
    StrCpy $2 0
    ${Do}
      EnumRegValue $3 HKCU "Environment" $2
      ${IfThen} $3 == "" ${|} ${ExitDo} ${|}
      ${IfThen} $3 == "Path" ${|} StrCpy $1 0 ${|}
      IntOp $2 $2 + 1
    ${Loop}
  ${EndIf}
  ; Room for a semicolon and the folder.
  StrLen $2 $0
  StrLen $3 $INSTDIR
  IntOp $2 $2 + $3
  ${IfThen} $2 >= ${PATH_ROOM} ${|} StrCpy $1 0 ${|}
FunctionEnd
!macroend
!insertmacro ReadPathFunction ""
!insertmacro ReadPathFunction "un."

!macro WritePath
  ${If} $0 == ""
    DeleteRegValue HKCU "Environment" "Path"
  ${Else}
    WriteRegExpandStr HKCU "Environment" "Path" $0
  ${EndIf}
  ; Programs started from now on see the new PATH.
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
!macroend

Function .onInit
  StrCpy $LANGUAGE ${LANG_SIMPCHINESE}
  !insertmacro MUI_LANGDLL_DISPLAY
FunctionEnd

; A copy started by an uninstaller that ran in place (_?=) removes it once it
; has ended: a running exe cannot delete its own file.
Function un.RemoveUninstaller
  ${For} $R1 1 150
    Delete "$INSTDIR\uninstall.exe"
    ${IfNot} ${FileExists} "$INSTDIR\uninstall.exe"
      ${Break}
    ${EndIf}
    Sleep 200
  ${Next}
  RMDir "$INSTDIR"
FunctionEnd

Function un.onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/removeuninstaller" $R1
  ${IfNot} ${Errors}
    Call un.RemoveUninstaller
    Quit
  ${EndIf}
  StrCpy $LANGUAGE ${LANG_SIMPCHINESE}
  !insertmacro MUI_UNGETLANGUAGE
FunctionEnd

Section "!$(ProgramsSection)" ProgramsSection
  SectionIn RO
  Call WaitUntilClosed
  SetOutPath "$INSTDIR"
  !define ShippedFile InstallShippedFile
  !include /CHARSET=UTF8 "${SHIPPED_FILES}"
  !undef ShippedFile
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; Entries of another language, from an earlier installation, go first.
  RMDir /r "${START_MENU}"
  CreateDirectory "${START_MENU}"
  CreateShortcut "${START_MENU}\Tarnovel.lnk" "$INSTDIR\tarnovel.exe"
  ; The Command Prompt starts in the folder the output path names.
  CreateShortcut "${START_MENU}\$(CommandLineEntry).lnk" "$SYSDIR\cmd.exe" "/k tarnovel-cli --version" \
    "$SYSDIR\cmd.exe" 0 SW_SHOWNORMAL "" "$(CommandLineHint)"
  ; The Chinese guide in the Chinese menu, the developers' README in the English one.
  ${If} $LANGUAGE == ${LANG_SIMPCHINESE}
    CreateShortcut "${START_MENU}\$(ReadmeEntry).lnk" "$INSTDIR\使用说明.html"
  ${Else}
    CreateShortcut "${START_MENU}\$(ReadmeEntry).lnk" "$INSTDIR\README.txt"
  ${EndIf}
  CreateShortcut "${START_MENU}\$(UninstallEntry).lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tarnovel"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Tarnovel developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tarnovel.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  ; In place, so that the caller gets its exit status, not its copy's start.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  WriteRegStr HKCU "${CLASSES}\${PROG_ID}" "" "$(TagTableType)"
  WriteRegStr HKCU "${CLASSES}\${PROG_ID}\DefaultIcon" "" "$INSTDIR\tarnovel.exe,0"
  WriteRegStr HKCU "${CLASSES}\${PROG_ID}\shell\open\command" "" '"$INSTDIR\tarnovel.exe" "%1"'
  WriteRegStr HKCU "${CLASSES}\.csv\OpenWithProgids" "${PROG_ID}" ""
  WriteRegStr HKCU "${CLASSES}\.xlsx\OpenWithProgids" "${PROG_ID}" ""
  WriteRegStr HKCU "${CLASSES}\Applications\tarnovel.exe" "FriendlyAppName" "Tarnovel"
  WriteRegStr HKCU "${CLASSES}\Applications\tarnovel.exe\SupportedTypes" ".csv" ""
  WriteRegStr HKCU "${CLASSES}\Applications\tarnovel.exe\SupportedTypes" ".xlsx" ""
  WriteRegStr HKCU "${CLASSES}\Applications\tarnovel.exe\shell\open\command" "" '"$INSTDIR\tarnovel.exe" "%1"'
  ; SHCNE_ASSOCCHANGED: Explorer's menus see the entries at once.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "$(PathSection)" PathSection
  Call ReadPath
  ${If} $1 == 0
    DetailPrint "$(PathTooLong)"
    MessageBox MB_OK|MB_ICONINFORMATION "$(PathTooLong)" /SD IDOK
    Return
  ${EndIf}
  ; Added once, however often Tarnovel is installed.
  ${WordAdd} $0 ";" "+$INSTDIR" $0
  !insertmacro WritePath
  ; The uninstaller removes the entry as written here, whatever path it is
  ; started by.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "PathEntry" "$INSTDIR"
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${ProgramsSection} "$(ProgramsText)"
  !insertmacro MUI_DESCRIPTION_TEXT ${PathSection} "$(PathText)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function CreateDesktopShortcut
  CreateShortcut "$DESKTOP\Tarnovel.lnk" "$INSTDIR\tarnovel.exe"
FunctionEnd

; Only what the installer put there is removed; the folder goes if empty.
; The settings stay unless the user asks to remove them.
Section "Uninstall"
  Call un.WaitUntilClosed
  MessageBox MB_YESNO|MB_ICONQUESTION "$(KeepSettings)" /SD IDYES IDYES +2
  DeleteRegKey HKCU "${SETTINGS_KEY}"

  ReadRegStr $4 HKCU "${UNINSTALL_KEY}" "PathEntry"
  Call un.ReadPath
  ${If} $1 == 1
  ${AndIf} $4 != ""
    ${WordAdd} $0 ";" "-$4" $2
    ${If} $2 != $0
      StrCpy $0 $2
      !insertmacro WritePath
    ${EndIf}
  ${EndIf}

  !define ShippedFile RemoveShippedFile
  !include /CHARSET=UTF8 "${SHIPPED_FILES}"
  !undef ShippedFile
  ${If} $EXEDIR == $INSTDIR
    ; Run in place: a copy removes this exe and the folder after it ends.
    InitPluginsDir
    GetTempFileName $R0
    CopyFiles /SILENT "$EXEPATH" "$R0.exe"
    Delete "$R0"
    Exec '"$R0.exe" /removeuninstaller _?=$INSTDIR'
  ${Else}
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
  ${EndIf}
  RMDir /r "${START_MENU}"
  Delete "$DESKTOP\Tarnovel.lnk"

  DeleteRegKey HKCU "${CLASSES}\${PROG_ID}"
  DeleteRegKey HKCU "${CLASSES}\Applications\tarnovel.exe"
  DeleteRegValue HKCU "${CLASSES}\.csv\OpenWithProgids" "${PROG_ID}"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.csv\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.csv"
  DeleteRegValue HKCU "${CLASSES}\.xlsx\OpenWithProgids" "${PROG_ID}"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.xlsx\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.xlsx"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
