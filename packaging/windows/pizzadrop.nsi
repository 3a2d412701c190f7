; The Windows installer: Program Files\Pizzadrop, a Start-menu shortcut and
; an entry in Apps & features; silent with /S, both ways. scripts/package.sh
; runs makensis with VERSION, NUMERIC_VERSION (four numbers), FILES (the
; folder of the zip's files), ICON and OUTFILE defined.

; A 64-bit installer for a 64-bit program: it needs no 32-bit layer of
; Windows (nor of Wine) to run.
Target amd64-unicode
SetCompressor /SOLID lzma
; The same input makes the same installer.
SetDateSave on

!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Pizzadrop"
!define SHORTCUT "$SMPROGRAMS\Pizzadrop.lnk"

Name "Pizzadrop"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Pizzadrop"
RequestExecutionLevel admin
Icon "${ICON}"
UninstallIcon "${ICON}"

VIProductVersion "${NUMERIC_VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "Pizzadrop"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "Pizzadrop installer"
VIAddVersionKey /LANG=0 "CompanyName" "Pizzadrop developers"
VIAddVersionKey /LANG=0 "LegalCopyright" "2026 Pizzadrop developers, MIT (Expat) licence"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; The program is 64-bit: its folder, its registry entry and the Start menu
; are those of every user on 64-bit Windows.
Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Pizzadrop"
  SetOutPath "$INSTDIR"
  File "${FILES}\pizzadrop.exe"
  File "${FILES}\background.bmp"
  File "${FILES}\pizza.bmp"
  File "${FILES}\README.txt"
  File "${FILES}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcut starts the toy in the folder of the out path, where its
  ; pictures are.
  CreateShortcut "${SHORTCUT}" "$INSTDIR\pizzadrop.exe" "" "$INSTDIR\pizzadrop.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Pizzadrop"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Pizzadrop developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\pizzadrop.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, as Apps & features shows it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; Only what the installer put there goes: a folder that still holds files of
; the user's stays.
Section "Uninstall"
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\pizzadrop.exe"
  Delete "$INSTDIR\background.bmp"
  Delete "$INSTDIR\pizza.bmp"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
