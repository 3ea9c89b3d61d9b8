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
    <message id="upload_failed_alert_format">
        <source>The upload of %1 failed.</source>
        <translation>The upload of %1 failed.</translation>
    </message>
    <message id="server_answered_status_format">
        <source>The server answered %1.</source>
        <translation>The server answered %1.</translation>
    </message>
    <message id="server_answer_unreadable">
        <source>The server's answer could not be read.</source>
        <translation>The server's answer could not be read.</translation>
    </message>
    <message id="network_error_redirected_elsewhere">
        <source>The server redirected the request to another address, where Kelvo does not follow it.</source>
        <translation>The server redirected the request to another address, where Kelvo does not follow it.</translation>
    </message>
    <message id="network_error_exchange_timed_out_format">
        <source>The server did not answer in full within %1 seconds.</source>
        <translation>The server did not answer in full within %1 seconds.</translation>
    </message>
    <message id="network_error_reply_too_large_format">
        <source>The server's answer was larger than %1 MB and was not read.</source>
        <translation>The server's answer was larger than %1 MB and was not read.</translation>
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
    <message id="login_slides_title_1">
        <source>Capture any part of the screen</source>
        <translation>Capture any part of the screen</translation>
    </message>
    <message id="login_slides_description_1">
        <source>Select an area, a window or a whole screen with one shortcut.</source>
        <translation>Select an area, a window or a whole screen with one shortcut.</translation>
    </message>
    <message id="login_slides_title_2">
        <source>Mark it up</source>
        <translation>Mark it up</translation>
    </message>
    <message id="login_slides_description_2">
        <source>Arrows, boxes, text and blur show what matters and hide what doesn&apos;t.</source>
        <translation>Arrows, boxes, text and blur show what matters and hide what doesn&apos;t.</translation>
    </message>
    <message id="login_slides_title_3">
        <source>Record your screen</source>
        <translation>Record your screen</translation>
    </message>
    <message id="login_slides_description_3">
        <source>Record a screencast with your voice and camera, then trim it or make a GIF.</source>
        <translation>Record a screencast with your voice and camera, then trim it or make a GIF.</translation>
    </message>
    <message id="login_slides_title_4">
        <source>Share a link at once</source>
        <translation>Share a link at once</translation>
    </message>
    <message id="login_slides_description_4">
        <source>Every capture gets a link on your clipboard while it uploads.</source>
        <translation>Every capture gets a link on your clipboard while it uploads.</translation>
    </message>
    <message id="login_slides_title_5">
        <source>Find it again</source>
        <translation>Find it again</translation>
    </message>
    <message id="login_slides_description_5">
        <source>All your captures stay in one list, searchable by the text they show.</source>
        <translation>All your captures stay in one list, searchable by the text they show.</translation>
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
    <!-- Hot keys: shortcut action titles -->
    <message id="hotkey_title_select_screen_area">
        <source>Capture Area</source>
        <translation>Capture Area</translation>
    </message>
    <message id="hotkey_title_toggle_menu_popover">
        <source>Open/Close Kelvo Menu</source>
        <translation>Open/Close Kelvo Menu</translation>
    </message>
    <message id="hotkey_title_make_screencapture">
        <source>Take Screenshot / Start Recording</source>
        <translation>Take Screenshot / Start Recording</translation>
    </message>
    <message id="hotkey_title_copy_to_pasteboard">
        <source>Copy to Clipboard</source>
        <translation>Copy to Clipboard</translation>
    </message>
    <message id="hotkey_title_pin_window">
        <source>Pin Screenshot</source>
        <translation>Pin Screenshot</translation>
    </message>
    <message id="hotkey_title_capture_window">
        <source>Capture Window</source>
        <translation>Capture Window</translation>
    </message>
    <message id="hotkey_title_record_window">
        <source>Record Window</source>
        <translation>Record Window</translation>
    </message>
    <message id="hotkey_capture_previous_selection">
        <source>Capture Previous Area</source>
        <translation>Capture Previous Area</translation>
    </message>
    <message id="hotkey_menubar_edit_hovered">
        <source>Edit Hovered Item</source>
        <translation>Edit Hovered Item</translation>
    </message>
    <message id="hotkey_menubar_copy_hovered">
        <source>Copy Hovered Item</source>
        <translation>Copy Hovered Item</translation>
    </message>
    <message id="hotkey_menubar_delete_hovered">
        <source>Delete Hovered Item</source>
        <translation>Delete Hovered Item</translation>
    </message>
    <message id="hotkey_menubar_select_hovered">
        <source>Select Hovered Item</source>
        <translation>Select Hovered Item</translation>
    </message>
    <message id="hotkey_menubar_select_allvisibleItems">
        <source>Select All Visible Items</source>
        <translation>Select All Visible Items</translation>
    </message>
    <message id="hotkey_menubar_delete_selectedItems">
        <source>Delete Selected Items</source>
        <translation>Delete Selected Items</translation>
    </message>
    <message id="hotkey_menubar_paste_from_clipboard">
        <source>Paste from Clipboard</source>
        <translation>Paste from Clipboard</translation>
    </message>
    <message id="hotkey_title_close_and_save">
        <source>Close and Save</source>
        <translation>Close and Save</translation>
    </message>
    <message id="hotkey_title_close_start_upload">
        <source>Close and Upload</source>
        <translation>Close and Upload</translation>
    </message>
    <message id="hotkey_title_close_window">
        <source>Close Window</source>
        <translation>Close Window</translation>
    </message>
    <message id="hotkey_copy_text">
        <source>Copy Text</source>
        <translation>Copy Text</translation>
    </message>
    <message id="obfuscate_emails_hotkey">
        <source>Hide Emails</source>
        <translation>Hide Emails</translation>
    </message>
    <message id="hotkey_screenshot_mode">
        <source>Screenshot Mode</source>
        <translation>Screenshot Mode</translation>
    </message>
    <message id="hotkey_screencast_mode">
        <source>Video Mode</source>
        <translation>Video Mode</translation>
    </message>
    <message id="hotkey_git_mode">
        <source>GIF Mode</source>
        <translation>GIF Mode</translation>
    </message>
    <message id="hotkey_toggle_webcam">
        <source>Toggle Webcam</source>
        <translation>Toggle Webcam</translation>
    </message>
    <message id="hotkey_toggle_microphone">
        <source>Toggle Microphone</source>
        <translation>Toggle Microphone</translation>
    </message>
    <message id="hotkey_stop_screencast">
        <source>Stop Recording</source>
        <translation>Stop Recording</translation>
    </message>
    <message id="hotkey_stop_trim_screencast">
        <source>Stop Recording and Trim</source>
        <translation>Stop Recording and Trim</translation>
    </message>
    <message id="hotkey_pause_screencast">
        <source>Pause Recording</source>
        <translation>Pause Recording</translation>
    </message>
    <message id="hotkey_full_screen_screenshot">
        <source>Full Screen Screenshot</source>
        <translation>Full Screen Screenshot</translation>
    </message>
    <message id="hotkey_delete_annotation">
        <source>Delete Annotation</source>
        <translation>Delete Annotation</translation>
    </message>
    <message id="hotkey_undo_annotation">
        <source>Undo</source>
        <translation>Undo</translation>
    </message>
    <message id="hotkey_redo_annotation">
        <source>Redo</source>
        <translation>Redo</translation>
    </message>
    <message id="hotkey_annotation_arrow">
        <source>Arrow</source>
        <translation>Arrow</translation>
    </message>
    <message id="hotkey_annotation_rectangle">
        <source>Rectangle</source>
        <translation>Rectangle</translation>
    </message>
    <message id="hotkey_annotation_pen">
        <source>Pen</source>
        <translation>Pen</translation>
    </message>
    <message id="hotkey_annotation_text">
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message id="hotkey_annotation_obfuscate">
        <source>Blur</source>
        <translation>Blur</translation>
    </message>
    <message id="hotkey_annotation_highlight">
        <source>Highlighter</source>
        <translation>Highlighter</translation>
    </message>
    <message id="hotkey_annotation_number">
        <source>Number</source>
        <translation>Number</translation>
    </message>
    <message id="mode_selection_screenshot">
        <source>Screenshot</source>
        <translation>Screenshot</translation>
    </message>
    <message id="mode_selection_screencast">
        <source>Recording</source>
        <translation>Recording</translation>
    </message>
    <message id="mode_selection_GIF">
        <source>GIF</source>
        <translation>GIF</translation>
    </message>
    <message id="capture_settings_no_video">
        <source>No Camera</source>
        <translation>No Camera</translation>
    </message>
    <message id="capture_settings_no_audio">
        <source>No Microphone</source>
        <translation>No Microphone</translation>
    </message>
    <message id="inputselectionbutton_camera">
        <source>Camera</source>
        <translation>Camera</translation>
    </message>
    <message id="inputselectionbutton_microphone">
        <source>Microphone</source>
        <translation>Microphone</translation>
    </message>
    <message id="inputselection_off">
        <source>Off</source>
        <translation>Off</translation>
    </message>
    <message id="inputselection_on">
        <source>On</source>
        <translation>On</translation>
    </message>
    <!-- Capture toolbar -->
    <message id="selectionmode_vc_video_input">
        <source>Camera</source>
        <translation>Camera</translation>
    </message>
    <message id="selectionmode_vc_audio_input">
        <source>Microphone</source>
        <translation>Microphone</translation>
    </message>
    <!-- Selection presets menu of the size control -->
    <message id="presets_menu_title">
        <source>Presets</source>
        <translation>Presets</translation>
    </message>
    <message id="presets_menu_freeform">
        <source>Freeform</source>
        <translation>Freeform</translation>
    </message>
    <message id="presets_menu_full_screen">
        <source>Fullscreen</source>
        <translation>Fullscreen</translation>
    </message>
    <message id="presets_menu_9_16">
        <source>9:16 - TikTok/Instagram Stories</source>
        <translation>9:16 - TikTok/Instagram Stories</translation>
    </message>
    <message id="presets_menu_1_1">
        <source>1:1 - Instagram Post</source>
        <translation>1:1 - Instagram Post</translation>
    </message>
    <message id="presets_menu_16_9">
        <source>16:9 - Youtube Video</source>
        <translation>16:9 - Youtube Video</translation>
    </message>
    <!-- Settings window: tabs, shortcuts pane, acknowledgements -->
    <message id="main_settings_general_title">
        <source>General</source>
        <translation>General</translation>
    </message>
    <message id="main_settings_menubar_title">
        <source>Menu Bar</source>
        <translation>Menu Bar</translation>
    </message>
    <message id="main_settings_screenshots_title">
        <source>Screenshots</source>
        <translation>Screenshots</translation>
    </message>
    <message id="main_settings_screencasts_title">
        <source>Screencasts</source>
        <translation>Screencasts</translation>
    </message>
    <message id="main_settings_shortcuts_title">
        <source>Shortcuts</source>
        <translation>Shortcuts</translation>
    </message>
    <message id="main_settings_textAnnotations_title">
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message id="shorcuts_settings_global_title">
        <source>Global</source>
        <translation>Global</translation>
    </message>
    <message id="Menu Bar">
        <source>Menu Bar</source>
        <translation>Menu Bar</translation>
    </message>
    <message id="shortcuts_settings_pinned_window">
        <source>Pinned Window</source>
        <translation>Pinned Window</translation>
    </message>
    <message id="shortcuts_settings_screencapture_config">
        <source>Screen Capture</source>
        <translation>Screen Capture</translation>
    </message>
    <message id="shortcuts_settings_annotations">
        <source>Annotations</source>
        <translation>Annotations</translation>
    </message>
    <message id="shortcuts_settings_not_set">
        <source>Not set</source>
        <translation>Not set</translation>
    </message>
    <message id="shortcuts_settings_press_combination">
        <source>Press a combination</source>
        <translation>Press a combination</translation>
    </message>
    <message id="shortcuts_settings_held_by_another_program">
        <source>Another program already uses %1. The shortcut was not changed.</source>
        <translation>Another program already uses %1. The shortcut was not changed.</translation>
    </message>
    <message id="shortcuts_settings_reset_all">
        <source>Reset All</source>
        <translation>Reset All</translation>
    </message>
    <message id="shortcuts_settings_delete_all">
        <source>Delete All</source>
        <translation>Delete All</translation>
    </message>
    <message id="shortcuts_settings_restore_alert_title">
        <source>Restore the default shortcut?</source>
        <translation>Restore the default shortcut?</translation>
    </message>
    <message id="shortcuts_settings_restore_alert_text">
        <source>The combination you set for this action will be replaced by its default.</source>
        <translation>The combination you set for this action will be replaced by its default.</translation>
    </message>
    <message id="shortcuts_settings_restore_confirm_btn">
        <source>Restore</source>
        <translation>Restore</translation>
    </message>
    <message id="shortcuts_settings_restore_cancel_btn">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="shortcuts_settings_reset_alert_title">
        <source>Reset all shortcuts?</source>
        <translation>Reset all shortcuts?</translation>
    </message>
    <message id="shortcuts_settings_reset_alert_text">
        <source>Every shortcut will be set back to its default combination.</source>
        <translation>Every shortcut will be set back to its default combination.</translation>
    </message>
    <message id="shortcuts_settings_reset_confirm_btn">
        <source>Reset All</source>
        <translation>Reset All</translation>
    </message>
    <message id="shortcuts_settings_reset_cancel_btn">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="shortcuts_settings_delete_alert_title">
        <source>Delete all shortcuts?</source>
        <translation>Delete all shortcuts?</translation>
    </message>
    <message id="shortcuts_settings_delete_alert_text">
        <source>Every shortcut will be removed. You can restore the defaults later.</source>
        <translation>Every shortcut will be removed. You can restore the defaults later.</translation>
    </message>
    <message id="shortcuts_settings_delete_confirm_btn">
        <source>Delete All</source>
        <translation>Delete All</translation>
    </message>
    <message id="shortcuts_settings_delete_cancel_btn">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="acknowledgements_title">
        <source>Acknowledgements</source>
        <translation>Acknowledgements</translation>
    </message>
    <message id="annotation_window_arrow">
        <source>Arrow</source>
        <translation>Arrow</translation>
    </message>
    <message id="annotation_window_rectangle">
        <source>Rectangle</source>
        <translation>Rectangle</translation>
    </message>
    <message id="annotation_window_pen">
        <source>Pen</source>
        <translation>Pen</translation>
    </message>
    <message id="annotation_window_text">
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message id="annotation_window_obfuscate">
        <source>Hide</source>
        <translation>Hide</translation>
    </message>
    <message id="annotation_window_highlight">
        <source>Highlight</source>
        <translation>Highlight</translation>
    </message>
    <message id="annotation_window_number">
        <source>Number</source>
        <translation>Number</translation>
    </message>
    <message id="general_settings_kelvo_directory">
        <source>Capture folder</source>
        <translation>Capture folder</translation>
    </message>
    <message id="general_settings_kelvo_directory_help">
        <source>Where Kelvo saves your screenshots and recordings. The captures list shows the files of this folder. Changing it moves no files.</source>
        <translation>Where Kelvo saves your screenshots and recordings. The captures list shows the files of this folder. Changing it moves no files.</translation>
    </message>
    <message id="general_settings_browse">
        <source>Browse…</source>
        <translation>Browse…</translation>
    </message>
    <message id="general_settings_reset_directory">
        <source>Reset to default</source>
        <translation>Reset to default</translation>
    </message>
    <message id="general_settings_directory_panel_dialog_message">
        <source>Choose the folder for your captures</source>
        <translation>Choose the folder for your captures</translation>
    </message>
    <message id="general_settings_hide_desktop_icons">
        <source>Hide desktop icons while capturing</source>
        <translation>Hide desktop icons while capturing</translation>
    </message>
    <message id="general_settings_disable_tooltips">
        <source>Disable tooltips while capturing</source>
        <translation>Disable tooltips while capturing</translation>
    </message>
    <message id="general_settings_animate_menu_bar">
        <source>Animate the tray icon</source>
        <translation>Animate the tray icon</translation>
    </message>
    <message id="general_settings_launch_at_startup">
        <source>Launch at login</source>
        <translation>Launch at login</translation>
    </message>
    <message id="general_settings_experimental">
        <source>Experimental features</source>
        <translation>Experimental features</translation>
    </message>
    <message id="general_settings_experimental_help">
        <source>Features that are still being tried out. They take effect after Kelvo restarts.</source>
        <translation>Features that are still being tried out. They take effect after Kelvo restarts.</translation>
    </message>
    <message id="general_settings_learn_about_Kelvo">
        <source>Learn about Kelvo</source>
        <translation>Learn about Kelvo</translation>
    </message>
    <message id="general_settings_acknowledgments">
        <source>Acknowledgements</source>
        <translation>Acknowledgements</translation>
    </message>
    <message id="general_settings_kelvo_version">
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message id="screenshot_settings_after_selection">
        <source>After selecting an area</source>
        <translation>After selecting an area</translation>
    </message>
    <message id="screenshot_settings_after_selection_help">
        <source>What Kelvo does once you have selected an area: show it with the editing tools, or pin it to the screen as a floating window.</source>
        <translation>What Kelvo does once you have selected an area: show it with the editing tools, or pin it to the screen as a floating window.</translation>
    </message>
    <message id="screenshot_settings_show_selected_area">
        <source>Show the selected area</source>
        <translation>Show the selected area</translation>
    </message>
    <message id="screenshot_settings_pin_selection">
        <source>Pin the selection</source>
        <translation>Pin the selection</translation>
    </message>
    <message id="screenshot_settings_image_format">
        <source>Image format</source>
        <translation>Image format</translation>
    </message>
    <message id="screenshot_settings_jpeg_quality">
        <source>Quality</source>
        <translation>Quality</translation>
    </message>
    <message id="screenshot_settings_screenshot_size">
        <source>Screenshot size</source>
        <translation>Screenshot size</translation>
    </message>
    <message id="screenshot_settings_screenshot_size_help">
        <source>Large keeps every pixel of a high-resolution screen; regular saves the screenshot at its size in points.</source>
        <translation>Large keeps every pixel of a high-resolution screen; regular saves the screenshot at its size in points.</translation>
    </message>
    <message id="screenshot_settings_high_resolution_message">
        <source>Large keeps full HiDPI detail.</source>
        <translation>Large keeps full HiDPI detail.</translation>
    </message>
    <message id="screenshot_settings_screenshot_sound">
        <source>Play a sound</source>
        <translation>Play a sound</translation>
    </message>
    <message id="screenshot_settings_save_on_copy">
        <source>Save copied screenshots</source>
        <translation>Save copied screenshots</translation>
    </message>
    <message id="screenshot_settings_save_on_copy_help">
        <source>Also save a screenshot to the capture folder when you copy it to the clipboard.</source>
        <translation>Also save a screenshot to the capture folder when you copy it to the clipboard.</translation>
    </message>
    <message id="screenshot_settings_window_shadow">
        <source>Window shadows</source>
        <translation>Window shadows</translation>
    </message>
    <message id="screenshot_settings_window_shadow_help">
        <source>Include the window's shadow when capturing a window.</source>
        <translation>Include the window's shadow when capturing a window.</translation>
    </message>
    <message id="screenshot_settings_pinned_window_shadow">
        <source>Pinned window shadow</source>
        <translation>Pinned window shadow</translation>
    </message>
    <message id="screenshot_settings_pinned_window_shadow_help">
        <source>Draw a shadow around pinned screenshots.</source>
        <translation>Draw a shadow around pinned screenshots.</translation>
    </message>
    <message id="screenshot_settings_pinned_corner">
        <source>Rounded corners</source>
        <translation>Rounded corners</translation>
    </message>
    <message id="screenshot_settings_pinned_corner_help">
        <source>Round the corners of pinned screenshots.</source>
        <translation>Round the corners of pinned screenshots.</translation>
    </message>
    <message id="screenshot_settings_color_obfuscate">
        <source>Solid colour redaction</source>
        <translation>Solid colour redaction</translation>
    </message>
    <message id="screenshot_settings_color_obfuscate_help">
        <source>The redaction tool covers with a solid colour instead of blurring.</source>
        <translation>The redaction tool covers with a solid colour instead of blurring.</translation>
    </message>
    <message id="screenshot_settings_experimental_display">
        <source>Experimental display support</source>
        <translation>Experimental display support</translation>
    </message>
    <message id="screenshot_settings_experimental_display_help">
        <source>A different way of reading the screen, for displays that capture wrongly.</source>
        <translation>A different way of reading the screen, for displays that capture wrongly.</translation>
    </message>
    <message id="screencasts_settings_video_quality">
        <source>Video quality</source>
        <translation>Video quality</translation>
    </message>
    <message id="screencasts_settings_video_quality_help">
        <source>Higher quality gives sharper recordings and larger files.</source>
        <translation>Higher quality gives sharper recordings and larger files.</translation>
    </message>
    <message id="screencasts_settings_highlight_mouse">
        <source>Highlight mouse clicks</source>
        <translation>Highlight mouse clicks</translation>
    </message>
    <message id="screencasts_settings_highlight_mouse_help">
        <source>Show a circle where you click while recording.</source>
        <translation>Show a circle where you click while recording.</translation>
    </message>
    <message id="screencasts_settings_timer_screencast">
        <source>Countdown</source>
        <translation>Countdown</translation>
    </message>
    <message id="screencasts_settings_timer_screencast_help">
        <source>Seconds to wait before a recording starts.</source>
        <translation>Seconds to wait before a recording starts.</translation>
    </message>
    <message id="screencasts_settings_no_timer">
        <source>No countdown</source>
        <translation>No countdown</translation>
    </message>
    <message id="screencasts_seconds">
        <source>seconds</source>
        <translation>seconds</translation>
    </message>
    <message id="screencasts_settings_stop_recording_menu_bar">
        <source>Stop recording by clicking the tray icon</source>
        <translation>Stop recording by clicking the tray icon</translation>
    </message>
    <message id="screencasts_after_recording_completed">
        <source>After recording</source>
        <translation>After recording</translation>
    </message>
    <message id="screencasts_after_recording_completed_help">
        <source>What Kelvo does with a recording when it ends.</source>
        <translation>What Kelvo does with a recording when it ends.</translation>
    </message>
    <message id="screencasts_after_recording_completed_actions">
        <source>Actions…</source>
        <translation>Actions…</translation>
    </message>
    <message id="screencast_actions_title">
        <source>After Recording</source>
        <translation>After Recording</translation>
    </message>
    <message id="screencasts_settings_url_link_type">
        <source>Link type</source>
        <translation>Link type</translation>
    </message>
    <message id="screencasts_settings_url_link_type_help">
        <source>The link you get for an uploaded recording: its share page, or the video file itself.</source>
        <translation>The link you get for an uploaded recording: its share page, or the video file itself.</translation>
    </message>
    <message id="screencasts_settings_url_link_type_html">
        <source>Share page</source>
        <translation>Share page</translation>
    </message>
    <message id="screencasts_settings_url_link_type_video">
        <source>Video file</source>
        <translation>Video file</translation>
    </message>
    <message id="fonts_selection_family">
        <source>Font family</source>
        <translation>Font family</translation>
    </message>
    <message id="fonts_selection_type">
        <source>Font type</source>
        <translation>Font type</translation>
    </message>
    <message id="fonts_selection_font_example">
        <source>Example text</source>
        <translation>Example text</translation>
    </message>
    <message id="fonts_selection_reset_defaults">
        <source>Reset to default</source>
        <translation>Reset to default</translation>
    </message>
    <message id="menubar_headline_ocr">
        <source>Text recognition</source>
        <translation>Text recognition</translation>
    </message>
    <message id="menubar_headline_items">
        <source>Items</source>
        <translation>Items</translation>
    </message>
    <message id="menubar_settings_enable_ocr">
        <source>Recognise text</source>
        <translation>Recognise text</translation>
    </message>
    <message id="menubar_settings_enable_ocr_help">
        <source>Kelvo reads the text in your captures, so you can search the list for it.</source>
        <translation>Kelvo reads the text in your captures, so you can search the list for it.</translation>
    </message>
    <message id="menubar_settings_use_ocr_for">
        <source>Recognise in</source>
        <translation>Recognise in</translation>
    </message>
    <message id="menubar_settings_ocr_type_screenshots">
        <source>Screenshots</source>
        <translation>Screenshots</translation>
    </message>
    <message id="menubar_settings_ocr_type_screenshots_movies">
        <source>Screenshots and recordings</source>
        <translation>Screenshots and recordings</translation>
    </message>
    <message id="menubar_settings_ocr_cpu_usage">
        <source>Processor usage</source>
        <translation>Processor usage</translation>
    </message>
    <message id="menubar_settings_ocr_cpu_background">
        <source>Background</source>
        <translation>Background</translation>
    </message>
    <message id="menubar_settings_ocr_cpu_normal">
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message id="menubar_settings_ocr_cache_size">
        <source>Recognised text</source>
        <translation>Recognised text</translation>
    </message>
    <message id="menubar_settings_ocr_clear_cache">
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message id="menubar_settings_move_to_trash">
        <source>Move deleted items to the Trash</source>
        <translation>Move deleted items to the Trash</translation>
    </message>
    <message id="menubar_settings_move_to_trash_help">
        <source>Deleting an item from the list moves its file to the Trash instead of removing it.</source>
        <translation>Deleting an item from the list moves its file to the Trash instead of removing it.</translation>
    </message>
    <message id="icr_error_cantGetOriginalImageRepresentation">
        <source>The image to render can&#x27;t be read.</source>
        <translation>The image to render can&#x27;t be read.</translation>
    </message>
    <message id="icr_error_cantGetRGBColorSpace">
        <source>The colour space to render the image in is unavailable.</source>
        <translation>The colour space to render the image in is unavailable.</translation>
    </message>
    <message id="icr_error_cantCreateContextToGenerateImage">
        <source>There is not enough memory to render the image.</source>
        <translation>There is not enough memory to render the image.</translation>
    </message>
    <message id="icr_error_cantGetCGImageFromOriginalImage">
        <source>The image to render can&#x27;t be read.</source>
        <translation>The image to render can&#x27;t be read.</translation>
    </message>
    <message id="icr_error_cantGenerateImageFromContext">
        <source>The rendered image can&#x27;t be produced.</source>
        <translation>The rendered image can&#x27;t be produced.</translation>
    </message>
    <message id="icr_error_cantCreateCGImageDestinationToSaveImage">
        <source>The rendered image can&#x27;t be saved as PNG.</source>
        <translation>The rendered image can&#x27;t be saved as PNG.</translation>
    </message>
    <message id="resize_processor_error_cantGetCGImage">
        <source>The image to resize can&#x27;t be read.</source>
        <translation>The image to resize can&#x27;t be read.</translation>
    </message>
    <message id="resize_processor_error_colorspace">
        <source>The image&#x27;s colour space can&#x27;t be used for resizing.</source>
        <translation>The image&#x27;s colour space can&#x27;t be used for resizing.</translation>
    </message>
    <message id="resize_processor_error_instantiateContext">
        <source>An image of this size can&#x27;t be made. Both sides need at least one pixel.</source>
        <translation>An image of this size can&#x27;t be made. Both sides need at least one pixel.</translation>
    </message>
    <message id="resize_processor_error_cgImageFromContext">
        <source>The resized image can&#x27;t be produced.</source>
        <translation>The resized image can&#x27;t be produced.</translation>
    </message>
    <message id="resize_scene_error_cantGetImageDimensions">
        <source>The size of the resized image can&#x27;t be read.</source>
        <translation>The size of the resized image can&#x27;t be read.</translation>
    </message>
    <message id="resize_scene_error_dataSourceAbsent">
        <source>The image to resize is no longer available.</source>
        <translation>The image to resize is no longer available.</translation>
    </message>
    <message id="resize_scene_error_newDimensionsAreIncorrect">
        <source>Enter a width and a height from 1 to 9999 pixels.</source>
        <translation>Enter a width and a height from 1 to 9999 pixels.</translation>
    </message>
    <message id="resize_image_resize_btn">
        <source>Resize</source>
        <translation>Resize</translation>
    </message>
    <message id="resize_image_cancel_btn">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="resize_image_scaleProportionally_btn">
        <source>Keep proportions</source>
        <translation>Keep proportions</translation>
    </message>
    <message id="filters_renderer_error_cantGetCGImage">
        <source>The image to filter can&#x27;t be read.</source>
        <translation>The image to filter can&#x27;t be read.</translation>
    </message>
    <message id="filters_renderer_error_colorSpaceIncorrect">
        <source>The image&#x27;s colour space can&#x27;t be used for filters.</source>
        <translation>The image&#x27;s colour space can&#x27;t be used for filters.</translation>
    </message>
    <message id="filters_renderer_error_cantCreateContext">
        <source>There is not enough memory to apply the filter.</source>
        <translation>There is not enough memory to apply the filter.</translation>
    </message>
    <message id="filter_manager_error_renderer">
        <source>The filter can&#x27;t be applied: %1</source>
        <translation>The filter can&#x27;t be applied: %1</translation>
    </message>
    <message id="filter_manager_error_cantgetimage">
        <source>There is no image to apply the filter to.</source>
        <translation>There is no image to apply the filter to.</translation>
    </message>
    <message id="filter_menu_title">
        <source>Filters</source>
        <translation>Filters</translation>
    </message>
    <message id="filter_original_image">
        <source>Original image</source>
        <translation>Original image</translation>
    </message>
    <message id="filter_title">
        <source>%1</source>
        <translation>%1</translation>
    </message>
    <message id="filter_alert_annotation_cleared_message">
        <source>Apply the filter?</source>
        <translation>Apply the filter?</translation>
    </message>
    <message id="filter_alert_annotation_cleared_informative_text">
        <source>Applying a filter removes your annotations.</source>
        <translation>Applying a filter removes your annotations.</translation>
    </message>
    <message id="filter_alert_annotation_cleared_confirm_btn">
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
    <message id="filter_alert_annotation_cleared_cancel_btn">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="rotation_annotations_emails_title">
        <source>annotations and hidden e-mail addresses</source>
        <translation>annotations and hidden e-mail addresses</translation>
    </message>
    <message id="rotation_annotation_title">
        <source>annotations</source>
        <translation>annotations</translation>
    </message>
    <message id="rotation_obfuscated_emails_title">
        <source>hidden e-mail addresses</source>
        <translation>hidden e-mail addresses</translation>
    </message>
    <message id="rotation_message_text_title">
        <source>Rotating merges your %1 into the image.</source>
        <translation>Rotating merges your %1 into the image.</translation>
    </message>
    <message id="rotation_message_informative_text">
        <source>They can no longer be edited after the rotation.</source>
        <translation>They can no longer be edited after the rotation.</translation>
    </message>
    <message id="rotation_message_first_button_title">
        <source>Rotate</source>
        <translation>Rotate</translation>
    </message>
    <message id="rotation_message_second_button_title">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="filter_social_editor_error_cantSaveImage">
        <source>The picture can't be saved to %1.</source>
        <translation>The picture can't be saved to %1.</translation>
    </message>
    <message id="filter_social_editor_error_cantOpenImage">
        <source>The file can't be opened as a picture.</source>
        <translation>The file can't be opened as a picture.</translation>
    </message>
    <message id="filter_social_editor_error_noImageToSave">
        <source>There is no picture to save. Open a picture first.</source>
        <translation>There is no picture to save. Open a picture first.</translation>
    </message>
    <message id="filter_vc_image_size">
        <source>Image size</source>
        <translation>Image size</translation>
    </message>
    <message id="filter_vc_open_image">
        <source>Open image</source>
        <translation>Open image</translation>
    </message>
    <message id="filter_vc_save_image">
        <source>Save image</source>
        <translation>Save image</translation>
    </message>
    <message id="filter_slider_view_padding">
        <source>Padding:</source>
        <translation>Padding:</translation>
    </message>
    <message id="filter_slider_view_corner_radius">
        <source>Corner radius:</source>
        <translation>Corner radius:</translation>
    </message>
    <message id="filter_slider_view_shadow">
        <source>Shadow:</source>
        <translation>Shadow:</translation>
    </message>
    <message id="ie_sourcehandler_error_cantGetBitmap">
        <source>The image file can't be read</source>
        <translation>The image file can't be read</translation>
    </message>
    <message id="ie_sourcehandler_error_cantGetImageFromData">
        <source>The file is not an image the editor can open</source>
        <translation>The file is not an image the editor can open</translation>
    </message>
    <message id="ie_sourcehandler_error_cantCreateCGImage">
        <source>The image has no pixels to edit</source>
        <translation>The image has no pixels to edit</translation>
    </message>
    <message id="ie_windowsizeerror_cantGetCurrentScreen">
        <source>No screen was found for the editor window</source>
        <translation>No screen was found for the editor window</translation>
    </message>
    <message id="ie_windowsizeerror_cantGetCGImage">
        <source>The image has no pixels to size the editor window by</source>
        <translation>The image has no pixels to size the editor window by</translation>
    </message>
    <message id="imageeditor_vc_closeWindow">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="imageeditor_vc_error_cantGetWindowScreen">
        <source>The editor window is on no screen</source>
        <translation>The editor window is on no screen</translation>
    </message>
    <message id="imageeditor_vc_error_cantGetImagePixelsSize">
        <source>The new image has no pixels</source>
        <translation>The new image has no pixels</translation>
    </message>
    <message id="ime_error_cantCopyCapturedWindow">
        <source>The edited image could not be saved into the capture folder</source>
        <translation>The edited image could not be saved into the capture folder</translation>
    </message>
    <message id="ime_dm_error_cantSaveDraggedImage_format">
        <source>The dragged image could not be saved: %1</source>
        <translation>The dragged image could not be saved: %1</translation>
    </message>
    <message id="cropsceneprocessor_cantGetCGImage">
        <source>The image has no pixels to crop</source>
        <translation>The image has no pixels to crop</translation>
    </message>
    <message id="cropsceneprocessor_cantCropCGImage">
        <source>The selection lies outside the image</source>
        <translation>The selection lies outside the image</translation>
    </message>
    <message id="crop_scene_error_commonError">
        <source>The image could not be cropped</source>
        <translation>The image could not be cropped</translation>
    </message>
    <message id="crop_scene_error_cantGetCGImage">
        <source>The image to crop has no pixels</source>
        <translation>The image to crop has no pixels</translation>
    </message>
    <message id="cropsettingsview_crop_btn">
        <source>Crop</source>
        <translation>Crop</translation>
    </message>
    <message id="cropsettingsview_cancel_btn">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="imageeditor_vc_createLink">
        <source>Copy Link</source>
        <translation>Copy Link</translation>
    </message>
    <message id="sharing_service_copyClipboard">
        <source>Copy to Clipboard</source>
        <translation>Copy to Clipboard</translation>
    </message>
    <message id="imageeditor_share_email">
        <source>E-mail…</source>
        <translation>E-mail…</translation>
    </message>
    <message id="imageeditor_share_error_cantOpen">
        <source>No application could be started for the image</source>
        <translation>No application could be started for the image</translation>
    </message>
    <message id="screencaptureaction_open">
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message id="screencaptureaction_open_plural">
        <source>Open Items</source>
        <translation>Open Items</translation>
    </message>
    <message id="screencaptureaction_show">
        <source>Show in Folder</source>
        <translation>Show in Folder</translation>
    </message>
    <message id="screencaptureaction_copy">
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message id="screencaptureaction_copy_plural">
        <source>Copy Items</source>
        <translation>Copy Items</translation>
    </message>
    <message id="screencaptureaction_copyLink">
        <source>Copy Link</source>
        <translation>Copy Link</translation>
    </message>
    <message id="screencaptureaction_copyLink_plural">
        <source>Copy Links</source>
        <translation>Copy Links</translation>
    </message>
    <message id="screencaptureaction_openLink">
        <source>Open Link</source>
        <translation>Open Link</translation>
    </message>
    <message id="screencaptureaction_openLink_plural">
        <source>Open Links</source>
        <translation>Open Links</translation>
    </message>
    <message id="screencaptureaction_deleteLocally">
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message id="screencaptureaction_deleteUpload">
        <source>Delete Upload</source>
        <translation>Delete Upload</translation>
    </message>
    <message id="screencaptureaction_cancelUpload">
        <source>Cancel Upload</source>
        <translation>Cancel Upload</translation>
    </message>
    <message id="screencaptureaction_uploadAgain">
        <source>Upload</source>
        <translation>Upload</translation>
    </message>
    <message id="screencaptureaction_trim">
        <source>Trim</source>
        <translation>Trim</translation>
    </message>
    <message id="screencaptureaction_editImage">
        <source>Edit Image</source>
        <translation>Edit Image</translation>
    </message>
    <message id="screencaptureaction_convertToGIF">
        <source>Convert to GIF</source>
        <translation>Convert to GIF</translation>
    </message>
    <message id="recording_kept_after_error">
        <source>What was recorded until then is kept in %1</source>
        <translation>What was recorded until then is kept in %1</translation>
    </message>
    <message id="recording_nothing_kept_after_error">
        <source>Nothing of the recording was kept: no playable part of it had reached the disk.</source>
        <translation>Nothing of the recording was kept: no playable part of it had reached the disk.</translation>
    </message>
    <message id="menubar_r_delete_selected">
        <source>Delete the selected items?</source>
        <translation>Delete the selected items?</translation>
    </message>
    <message id="menubar_r_move_to_trash_selected_confirmation">
        <source>%1 items will be moved to the Trash.</source>
        <translation>%1 items will be moved to the Trash.</translation>
    </message>
    <message id="menubar_r_delete_selected_confirmation">
        <source>%1 items will be deleted. This cannot be undone.</source>
        <translation>%1 items will be deleted. This cannot be undone.</translation>
    </message>
    <message id="menubar_r_cancel_btn">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="menubar_r_confirm_btn">
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message id="menubar_vc_error_cantOpenMainMenu">
        <source>The menu can&#x27;t be opened.</source>
        <translation>The menu can&#x27;t be opened.</translation>
    </message>
    <message id="menubar_vc_sort">
        <source>Sort by</source>
        <translation>Sort by</translation>
    </message>
    <message id="menubar_vc_sort_date">
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message id="menubar_vc_sort_type">
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message id="menubar_vc_sort_size">
        <source>Size</source>
        <translation>Size</translation>
    </message>
    <message id="menubar_vc_edit">
        <source>Edit</source>
        <translation>Edit</translation>
    </message>
    <message id="menubar_vc_more">
        <source>More</source>
        <translation>More</translation>
    </message>
    <message id="menubar_vc_share">
        <source>Share</source>
        <translation>Share</translation>
    </message>
    <message id="menubar_vc_search_placeholder">
        <source>Search by text</source>
        <translation>Search by text</translation>
    </message>
    <message id="menubar_vc_error_cantCopyTextFromFile">
        <source>Can&#x27;t read an image to recognise text from:</source>
        <translation>Can&#x27;t read an image to recognise text from:</translation>
    </message>
    <message id="sharing_service_copyLink">
        <source>Copy Link</source>
        <translation>Copy Link</translation>
    </message>
    <message id="sharing_service_copyText">
        <source>Copy Text</source>
        <translation>Copy Text</translation>
    </message>
    <message id="sharing_service_openWithDefault">
        <source>Open with Default Application</source>
        <translation>Open with Default Application</translation>
    </message>
    <message id="sharing_service_showInFolder">
        <source>Show in Folder</source>
        <translation>Show in Folder</translation>
    </message>
    <message id="sharing_service_email">
        <source>E-mail…</source>
        <translation>E-mail…</translation>
    </message>
    <message id="menubar_date_today">
        <source>Today</source>
        <translation>Today</translation>
    </message>
    <message id="menubar_date_yesterday">
        <source>Yesterday</source>
        <translation>Yesterday</translation>
    </message>
    <message id="main_menu_hide_desktop_icons">
        <source>Hide Desktop Icons</source>
        <translation>Hide Desktop Icons</translation>
    </message>
    <message id="main_menu_show_desktop_icons">
        <source>Show Desktop Icons</source>
        <translation>Show Desktop Icons</translation>
    </message>
    <!-- The popover tutorial, the onboarding and permission cards, the permissions window. -->
    <message id="tutorial_view_title">
        <source>Want a quick tour?</source>
        <translation>Want a quick tour?</translation>
    </message>
    <message id="tutorial_view_description">
        <source>Kelvo can show you around your first capture.</source>
        <translation>Kelvo can show you around your first capture.</translation>
    </message>
    <message id="tutorial_view_no_thanks_btn">
        <source>No, thanks</source>
        <translation>No, thanks</translation>
    </message>
    <message id="tutorial_view_great">
        <source>Great!</source>
        <translation>Great!</translation>
    </message>
    <message id="activate_tutorial_title">
        <source>Make your first capture</source>
        <translation>Make your first capture</translation>
    </message>
    <message id="activate_tutorial_description_hot_key">
        <source>Press %1 or the Capture Area button, then drag over the part of the screen you want.</source>
        <translation>Press %1 or the Capture Area button, then drag over the part of the screen you want.</translation>
    </message>
    <message id="activate_tutorial_description_no_hot_key">
        <source>Press the Capture Area button, then drag over the part of the screen you want.</source>
        <translation>Press the Capture Area button, then drag over the part of the screen you want.</translation>
    </message>
    <message id="activate_tutorial_exit_button">
        <source>Exit tutorial</source>
        <translation>Exit tutorial</translation>
    </message>
    <message id="onboarding_main_select_capture_area">
        <source>Select a capture area</source>
        <translation>Select a capture area</translation>
    </message>
    <message id="onboarding_main_get_habit">
        <source>Get into the habit: %1 starts a capture anywhere.</source>
        <translation>Get into the habit: %1 starts a capture anywhere.</translation>
    </message>
    <message id="onboarding_main_click_here">
        <source>Click here</source>
        <translation>Click here</translation>
    </message>
    <message id="onboarding_microphone_webcam">
        <source>Microphone and webcam</source>
        <translation>Microphone and webcam</translation>
    </message>
    <message id="onboarding_turn_on_microphone_webcam">
        <source>Turn on your microphone and webcam in the toolbar to talk over your recording.</source>
        <translation>Turn on your microphone and webcam in the toolbar to talk over your recording.</translation>
    </message>
    <message id="onboarding_capture_modes">
        <source>Capture modes</source>
        <translation>Capture modes</translation>
    </message>
    <message id="onboarding_capture_modes_description">
        <source>Switch between screenshot, recording and GIF in the toolbar.</source>
        <translation>Switch between screenshot, recording and GIF in the toolbar.</translation>
    </message>
    <message id="onboarding_main_next">
        <source>Next</source>
        <translation>Next</translation>
    </message>
    <message id="onboarding_main_image_or_video">
        <source>Image or video?</source>
        <translation>Image or video?</translation>
    </message>
    <message id="onboarding_main_choose_your_format">
        <source>Choose your format: PNG or JPEG for screenshots, MP4 or GIF for recordings.</source>
        <translation>Choose your format: PNG or JPEG for screenshots, MP4 or GIF for recordings.</translation>
    </message>
    <message id="onboarding_thats_it">
        <source>That's it!</source>
        <translation>That's it!</translation>
    </message>
    <message id="onboarding_keep_an_eye">
        <source>Keep an eye on the tray icon: all your captures are one click away.</source>
        <translation>Keep an eye on the tray icon: all your captures are one click away.</translation>
    </message>
    <message id="onboarding_exit_tutorial">
        <source>Exit tutorial</source>
        <translation>Exit tutorial</translation>
    </message>
    <message id="onboarding_next">
        <source>Next</source>
        <translation>Next</translation>
    </message>
    <message id="onboarding_give_kelvo_access">
        <source>Give Kelvo access</source>
        <translation>Give Kelvo access</translation>
    </message>
    <message id="onboarding_kelvo_recording_description">
        <source>Kelvo needs to read the screen to take screenshots and recordings.</source>
        <translation>Kelvo needs to read the screen to take screenshots and recordings.</translation>
    </message>
    <message id="onboarding_screen_recording_popup">
        <source>Press Next and Kelvo checks that it may.</source>
        <translation>Press Next and Kelvo checks that it may.</translation>
    </message>
    <message id="onboarding_screen_recording_rejected">
        <source>Kelvo still cannot read the screen. Press Next to see why.</source>
        <translation>Kelvo still cannot read the screen. Press Next to see why.</translation>
    </message>
    <message id="onboarding_audio_permission_title">
        <source>Use your microphone?</source>
        <translation>Use your microphone?</translation>
    </message>
    <message id="onboarding_audio_permission_desc">
        <source>Kelvo records your voice with your recordings if you turn the microphone on.</source>
        <translation>Kelvo records your voice with your recordings if you turn the microphone on.</translation>
    </message>
    <message id="onboarding_audio_recording_popup">
        <source>Press Next to allow it.</source>
        <translation>Press Next to allow it.</translation>
    </message>
    <message id="onboarding_camera_permission_title">
        <source>Use your camera?</source>
        <translation>Use your camera?</translation>
    </message>
    <message id="onboarding_camera_permission_desc">
        <source>Kelvo can show your webcam in a corner of your recordings.</source>
        <translation>Kelvo can show your webcam in a corner of your recordings.</translation>
    </message>
    <message id="onboarding_camera_recording_popup">
        <source>Press Next to allow it.</source>
        <translation>Press Next to allow it.</translation>
    </message>
    <message id="onboarding_device_rejected">
        <source>Kelvo may not use it yet. Press Next to see how to allow it.</source>
        <translation>Kelvo may not use it yet. Press Next to see how to allow it.</translation>
    </message>
    <message id="permissions_title">
        <source>Permissions</source>
        <translation>Permissions</translation>
    </message>
    <message id="general_settings_kelvo_permissions">
        <source>Kelvo Permissions…</source>
        <translation>Kelvo Permissions…</translation>
    </message>
    <message id="video_editor_wc_windowTitle">
        <source>Trim Video</source>
        <translation>Trim Video</translation>
    </message>
    <message id="video_editor_vc_trimming">
        <source>Trimming</source>
        <translation>Trimming</translation>
    </message>
    <message id="video_editor_vc_assetIsAbsent">
        <source>The video can't be read.</source>
        <translation>The video can't be read.</translation>
    </message>
    <message id="video_editor_vc_ok_btnTitle">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="video_editor_vc_cancel_btnTitle">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="video_editor_error_renamingTrimmedItem">
        <source>Can't give the trimmed video its name.</source>
        <translation>Can't give the trimmed video its name.</translation>
    </message>
    <message id="video_editor_error_cantInstantiateExportSession">
        <source>Can't open the video for trimming.</source>
        <translation>Can't open the video for trimming.</translation>
    </message>
    <message id="videoEditor_error_unknown">
        <source>Trimming the video failed.</source>
        <translation>Trimming the video failed.</translation>
    </message>
    <message id="video_editor_error_exportFailed">
        <source>Can't trim the video.</source>
        <translation>Can't trim the video.</translation>
    </message>
</context>
</TS>
