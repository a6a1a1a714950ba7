; SPDX-FileCopyrightText: 2026 The Tarnovel developers
; SPDX-License-Identifier: GPL-3.0-or-later
; Installs Tarnovel for the current user, with no administrator rights.
; makensis -DVERSION=… -DSTAGE=<folder of the files> -DICON=… -DOUTFILE=…
; A 64-bit installer for the 64-bit programs; Wine runs it without 32-bit support.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnovel"

Name "Tarnovel ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\Tarnovel"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Tarnovel"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Tarnovel installer"
VIAddVersionKey "LegalCopyright" "Copyright 2026 The Tarnovel developers. GPL-3.0-or-later."

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles
LicenseData "${STAGE}\LICENSE.txt"

Section "Tarnovel"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${STAGE}\tarnovel.exe"
  File "${STAGE}\tarnovel-cli.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Tarnovel"
  CreateShortcut "$SMPROGRAMS\Tarnovel\Tarnovel.lnk" "$INSTDIR\tarnovel.exe"
  CreateShortcut "$SMPROGRAMS\Tarnovel\README.lnk" "$INSTDIR\README.txt"
  CreateShortcut "$SMPROGRAMS\Tarnovel\Uninstall Tarnovel.lnk" "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tarnovel"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Tarnovel developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tarnovel.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there is removed; the folder goes if empty.
Section "Uninstall"
  SetShellVarContext current
  Delete "$INSTDIR\tarnovel.exe"
  Delete "$INSTDIR\tarnovel-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Tarnovel\Tarnovel.lnk"
  Delete "$SMPROGRAMS\Tarnovel\README.lnk"
  Delete "$SMPROGRAMS\Tarnovel\Uninstall Tarnovel.lnk"
  RMDir "$SMPROGRAMS\Tarnovel"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
