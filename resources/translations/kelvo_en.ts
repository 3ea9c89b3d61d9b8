<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="alertspresenter_error_title">
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message id="alertspresenter_close_btn_title">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="screenshot_size_regular">
        <source>Regular</source>
        <translation>Regular</translation>
    </message>
    <message id="screenshot_size_large">
        <source>Large</source>
        <translation>Large</translation>
    </message>
    <message id="video_quality_low">
        <source>Low</source>
        <translation>Low</translation>
    </message>
    <message id="video_quality_medium">
        <source>Medium</source>
        <translation>Medium</translation>
    </message>
    <message id="video_quality_high">
        <source>High</source>
        <translation>High</translation>
    </message>
    <message id="title_screenshot">
        <source>Screenshot</source>
        <translation>Screenshot</translation>
    </message>
    <message id="title_screencast">
        <source>Screencast</source>
        <translation>Screencast</translation>
    </message>
    <message id="title_gif">
        <source>GIF</source>
        <translation>GIF</translation>
    </message>
    <message id="title_item">
        <source>File</source>
        <translation>File</translation>
    </message>
    <!-- Start-up service: status item, popover, sign-in, settings window, updates -->
    <message id="login_get_started_desc">
        <source>Capture your screen, mark it up and share a link in seconds.</source>
        <translation>Capture your screen, mark it up and share a link in seconds.</translation>
    </message>
    <message id="login_sign_in_with_pellig">
        <source>Sign In with Pellig</source>
        <translation>Sign In with Pellig</translation>
    </message>
    <message id="login_data_usage_privacy">
        <source>How we use your data</source>
        <translation>How we use your data</translation>
    </message>
    <message id="login_quit_kelvo">
        <source>Quit Kelvo</source>
        <translation>Quit Kelvo</translation>
    </message>
    <message id="popover_capture_area">
        <source>Capture Area</source>
        <translation>Capture Area</translation>
    </message>
    <message id="popover_no_captures">
        <source>Your captures will appear here.</source>
        <translation>Your captures will appear here.</translation>
    </message>
    <message id="main_menu_settings">
        <source>Settings…</source>
        <translation>Settings…</translation>
    </message>
    <message id="main_menu_previous_selection">
        <source>Capture Previous Selection</source>
        <translation>Capture Previous Selection</translation>
    </message>
    <message id="main_menu_capture_window">
        <source>Capture Window</source>
        <translation>Capture Window</translation>
    </message>
    <message id="main_menu_record_window">
        <source>Record Window</source>
        <translation>Record Window</translation>
    </message>
    <message id="main_menu_check_for_updates">
        <source>Check for Updates…</source>
        <translation>Check for Updates…</translation>
    </message>
    <message id="main_menu_logout">
        <source>Log Out</source>
        <translation>Log Out</translation>
    </message>
    <message id="main_menu_quit">
        <source>Quit Kelvo</source>
        <translation>Quit Kelvo</translation>
    </message>
    <message id="main_settings_window_title">
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message id="settings_window_unavailable">
        <source>Settings are not available in this version of Kelvo yet.</source>
        <translation>Settings are not available in this version of Kelvo yet.</translation>
    </message>
    <message id="keychain_memory_fallback_title">
        <source>Your sign-in will not be remembered</source>
        <translation>Your sign-in will not be remembered</translation>
    </message>
    <message id="keychain_memory_fallback_message">
        <source>No keyring (Secret Service) is running, so Kelvo keeps your sign-in only until it quits. Start your desktop's keyring, such as GNOME Keyring or KWallet, to stay signed in.</source>
        <translation>No keyring (Secret Service) is running, so Kelvo keeps your sign-in only until it quits. Start your desktop's keyring, such as GNOME Keyring or KWallet, to stay signed in.</translation>
    </message>
    <message id="updates_window_title">
        <source>Software Update</source>
        <translation>Software Update</translation>
    </message>
    <message id="updates_package_manager_title">
        <source>Kelvo is updated by your system</source>
        <translation>Kelvo is updated by your system</translation>
    </message>
    <message id="updates_package_manager_message">
        <source>New versions of this copy of Kelvo come from your system's package manager.</source>
        <translation>New versions of this copy of Kelvo come from your system's package manager.</translation>
    </message>
    <message id="updates_up_to_date_title">
        <source>You're up to date!</source>
        <translation>You're up to date!</translation>
    </message>
    <message id="updates_up_to_date_message">
        <source>Kelvo %1 is currently the newest version available.</source>
        <translation>Kelvo %1 is currently the newest version available.</translation>
    </message>
    <message id="updates_available_title">
        <source>A new version of Kelvo is available!</source>
        <translation>A new version of Kelvo is available!</translation>
    </message>
    <message id="updates_available_message">
        <source>Kelvo %1 is now available—you have %2. Would you like to open its download page?</source>
        <translation>Kelvo %1 is now available—you have %2. Would you like to open its download page?</translation>
    </message>
    <message id="updates_open_download_page">
        <source>Open Download Page</source>
        <translation>Open Download Page</translation>
    </message>
    <message id="updates_later">
        <source>Later</source>
        <translation>Later</translation>
    </message>
    <message id="updates_failed_title">
        <source>Kelvo can't check for updates.</source>
        <translation>Kelvo can't check for updates.</translation>
    </message>
    <!-- Selection tool: the program's own overlay and window picker. -->
    <message id="selectiontool_pointer_busy">
        <source>Another program is using the pointer or the keyboard. Close its menu or selection and try again.</source>
        <translation>Another program is using the pointer or the keyboard. Close its menu or selection and try again.</translation>
    </message>
    <message id="selectiontool_already_running">
        <source>A selection is already running.</source>
        <translation>A selection is already running.</translation>
    </message>
    <!-- User notifications -->
    <message id="usernotificationtitle_paste_format">
        <source>%1 copied to clipboard</source>
        <translation>%1 copied to clipboard</translation>
    </message>
    <message id="usernotificationtitle_errorUploading_format">
        <source>%1 could not be uploaded</source>
        <translation>%1 could not be uploaded</translation>
    </message>
    <message id="usernotificationsubtitle_errorUploading">
        <source>Please try again.</source>
        <translation>Please try again.</translation>
    </message>
    <message id="usernotificationtitle_convertingGIF">
        <source>Converting to GIF…</source>
        <translation>Converting to GIF…</translation>
    </message>
    <message id="usernotificationtitle_linkReadyToPaste">
        <source>Link ready to paste</source>
        <translation>Link ready to paste</translation>
    </message>
    <message id="usernotificationsubtitle_uploadingScreenshot">
        <source>Your screenshot is being uploaded.</source>
        <translation>Your screenshot is being uploaded.</translation>
    </message>
    <message id="usernotificationsubtitle_uploadingGIF">
        <source>Your GIF is being uploaded.</source>
        <translation>Your GIF is being uploaded.</translation>
    </message>
    <message id="usernotificationsubtitle_uploadingScreencast">
        <source>Your screen recording is being uploaded.</source>
        <translation>Your screen recording is being uploaded.</translation>
    </message>
    <message id="usernotificationsubtitle_uploadingOther">
        <source>Your file is being uploaded.</source>
        <translation>Your file is being uploaded.</translation>
    </message>
    <message id="usernotificationtitle_uploaded">
        <source>Upload complete</source>
        <translation>Upload complete</translation>
    </message>
    <message id="usernotificationtitle_share">
        <source>Link copied</source>
        <translation>Link copied</translation>
    </message>
    <message id="usernotificationsubtitle_share">
        <source>The link is on your clipboard.</source>
        <translation>The link is on your clipboard.</translation>
    </message>
    <message id="usernotificationtitle_filesaved">
        <source>File saved</source>
        <translation>File saved</translation>
    </message>
    <message id="usernotificationsubtitle_savedScreenshot">
        <source>Your screenshot was saved.</source>
        <translation>Your screenshot was saved.</translation>
    </message>
    <message id="usernotificationsubtitle_savedScreencast">
        <source>Your screen recording was saved.</source>
        <translation>Your screen recording was saved.</translation>
    </message>
    <message id="usernotificationsubtitle_savedGIF">
        <source>Your GIF was saved.</source>
        <translation>Your GIF was saved.</translation>
    </message>
    <message id="usernotificationtitle_textRecognized">
        <source>Text copied</source>
        <translation>Text copied</translation>
    </message>
    <message id="usernotificationsubtitle_textRecognized">
        <source>The recognized text is on your clipboard.</source>
        <translation>The recognized text is on your clipboard.</translation>
    </message>
    <message id="usernotificationtitle_notRecognized">
        <source>No text found</source>
        <translation>No text found</translation>
    </message>
    <message id="usernotificationsubtitle_textNotRecognized">
        <source>No text was recognized in the image.</source>
        <translation>No text was recognized in the image.</translation>
    </message>
</context>
</TS>
