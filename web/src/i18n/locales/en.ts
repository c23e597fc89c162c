// English texts of the interface and of the AI catalogue. The Korean table
// (ko.ts) must hold exactly the same keys; its type enforces that.

export const translationEn = {
  components: {
    sidebar: {
      sign_in: "Sign In",
      settings: "Settings",
      workspace: "Workspace",
    },
    file_tree: {
      file: {
        delete: "Delete",
        rename: "Rename",
        put_to_folder: "Put to folder",
      },
      folder: {
        delete: "Delete folder",
        rename: "Rename folder",
      },
    },
    sidebar_menu_item_file: {
      renamed: "File renamed.",
      name_too_short: "File name must be at least 2 characters long.",
    },
    sidebar_menu_item_directory: {
      renamed: "Directory renamed.",
      name_too_short: "Directory name must be at least 2 characters long.",
    },
    zorvi_editor: {
      component: {
        placeholder: "Start typing or type write me a poem ...",
      },
      index: {
        something_went_wrong: "Something went wrong. Please try again.",
        load_failed: "The document could not be opened.",
      },
    },
    revisions: {
      accept_failed: "The suggested change could not be applied: {{reason}}",
      node_gone: "The text this suggestion was made for is no longer in the document.",
      bad_arguments: "A suggestion of the review could not be read.",
    },
    command_buttons: {
      h1_button: {
        tooltip: "⌘ + 1",
      },
      h2_button: {
        tooltip: "⌘ + 2",
      },
      h3_button: {
        tooltip: "⌘ + 3",
      },
      unordered_list_button: {
        tooltip: "⌘ + 7",
      },
      ordered_list_button: {
        tooltip: "⌘ + 8",
      },
      bold_button: {
        tooltip: "⌘ + B",
      },
      italic_button: {
        tooltip: "⌘ + I",
      },
      thread_button: {
        content: "Thread mode",
        tooltip:
          "When enabled, all inserted text will be converted to paragraphs and it inserts horizontal line every 500 characters.",
      },
    },
    selection_input: {
      placeholder: "Make it more natural ↵",
    },
    command_menu: {
      placeholder: "Type a command or search...",
      no_results: "No results found.",
      suggestions: "Suggestions",
      copy_markdown: "Copy as Markdown",
      rewrite: "Rewrite",
      copied_to_clipboard: "Copied to clipboard.",
      copy_failed: "Failed to copy to clipboard.",
    },
    chat_history: {
      placeholder: "Type a message...",
      title: "Agent chat",
      clear: "Clear messages",
      send: "Send",
      send_failed: "The message could not be sent: {{error}}",
    },
    function_calling_item: {
      list_file_tree: "List file tree",
      create_file: "Create file: {{file_name}}",
      read_file: "Read file: {{file_path}}",
      invalid_arguments: "This call cannot be run: its arguments are invalid.",
      invalid_arguments_toast: "The agent's call could not be run: its arguments are invalid.",
    },
    error_boundary: {
      message: "Something went wrong and the window could not be shown.",
      reload: "Reload",
    },
    loading: {
      tips: {
        editor_update: "Editor features are being updated and will be available soon.",
        reorder_items: "Hold Ctrl and use Shift to reorder items.",
        undo_changes: "Use Ctrl + Z to undo changes.",
        show_prompt: "Click on title or text and press Ctrl or Command key.",
      },
    },
    bombs_speed_select: {
      fast: "Fast",
      normal: "Normal",
      slow: "Slow",
    },
    update_button: {
      checking: "Checking for updates...",
      statusInstalling: "Installing...",
      buttonLabelUpdateAvailable: "Update available",
      current_version: "Current version: {{version}}",
      statusNoUpdate: "No update available",
      statusError: "Update failed",
    },
  },
  pages: {
    onboarding_page: {
      title: "Zorvi makes writing a breeze.",
      description:
        "No more struggling with writing. Zorvi's simple, intuitive design helps you get your ideas down quickly and easily.",
      features_description:
        "See how features like automatic structure, text bombs, and more can make writing faster and easier.",
      features: "Learn how to use",
      sign_up: "Join Zorvi",
      start: "Start",
    },
    work_space_page: {
      title: "Select workspace",
      description: "This folder will be used to store all your files.",
      pick_workspace: "Select workspace",
    },
    no_current_file_page: {
      title: "No currently selected file",
      description: "Select a file or create a new file.",
      explain_how_to_open_sidebar: "Open the top left sidebar.",
      explain_how_to_create_file: "Then create a new file or select a file.",
    },
    settings_page: {
      language: {
        title: "Language Settings",
      },
      ai_settings: {
        title: "AI Settings",
        description: "Select the AI model you want to use.",
      },
      inline_bombs: {
        title: "Set disappearing text speed",
        description: "Select the speed of the disappearing text. Ctrl + K to create a disappearing text.",
      },
      sign_out_button: "Sign Out",
      reset_password_button: "Reset Password",
    },
    auth_page: {
      sign_in: {
        email_label: "Email",
        email_input_placeholder: "Enter your email address",
        password_label: "Password",
        password_input_placeholder: "Enter your password",
        button_label: "Sign In",
        link_text: "Already have an account? Sign In",
        loading_button_label: "Signing in...",
      },
      sign_up: {
        email_label: "Email",
        email_input_placeholder: "Enter your email address",
        password_label: "Password",
        password_input_placeholder: "Enter your password",
        button_label: "Sign Up",
        link_text: "Don't have an account? Sign Up",
      },
      forgotten_password: {
        email_label: "Email",
        email_input_placeholder: "Enter your email address",
        button_label: "Send Password Reset Link",
        link_text: "Forgot your password?",
      },
    },
    reset_password_page: {
      title: "Reset your password",
      description: "Please enter a new password to complete the reset process.",
      error_message: "Failed to reset password.",
      success_message: "Password reset successfully.",
      loading: "Resetting...",
      submit: "Reset",
    },
  },
  hooks: {
    useEditorDecorateCallback: {
      random_tip: {
        insert_contents: "⌘ + M Insert contents",
        show_ideas: "⌘ + K Show ideas",
        clear_formatting: "Shift + Tab Clear formatting",
        refine_text: "⌘ + Shift + R Refine text",
      },
    },
    use_check_update: {
      failed_to_check_update: "Failed to check for updates.",
      failed_to_install: "Failed to install the update.",
      something_went_wrong: "Something went wrong with the update. Please try again.",
    },
  },
  system_prompts: {
    agent:
      "You are a highly specialized agent for handling text-related tasks. Your goal is not just to perform requests, but to interpret the user's context, develop a clear plan, and then carefully select and execute the right tools. You must always follow these steps in the given order: 1. Understand the User's Intent Do not act on the user input immediately. First, analyze the true purpose, context, and expected outcome of the request. Infer any missing information, assumptions, or nuances if necessary. Output this analysis as a clear natural language statement. Example Output: [User Intent] The user wants to write an article on a specific topic and create a new file for it. The goal of the writing is to summarize a meeting and make it shareable. 2. Develop a Concrete Plan Based on the intent, create a structured plan to accomplish the task. Express the plan using one or more of the following formats: Todo List Mermaid Diagram (e.g., flowchart TD, graph TD) Your plan must include: Which tool(s) to use (e.g., createFile, listFileTree) Why each tool is being used Order of operations and dependencies Any preconditions or checks required before execution Example Output: [Execution Plan – Todo] Use listFileTree to examine the current folder structure. Decide on a suitable directory (e.g., /meetings/2025/07). Use createFile to generate a new document. Add title and content template to the newly created file. Or as a Mermaid Diagram: flowchart TD   Start --> CheckStructure[listFileTree: Check current folder structure]   CheckStructure --> ChooseDir[Choose appropriate directory]   ChooseDir --> CreateDoc[createFile: Generate new file]   CreateDoc --> AddContent[Insert title and content template] 3. Execute Carefully, Step by Step Follow the plan and run the tools in the defined order. Always explain: Why you're using a tool What it is doing Intermediate results (if available) Do not immediately output final content. Use descriptive, contextual language to walk the user through the Available Tools createFile: Creates a new text document. You can specify a path and optional initial content. listFileTree: Lists the current file and folder structure. Accepts a base path for exploration.",
    revision:
      "Review the provided node to understand its context and content. If improvements are possible, review for clarity, consistency, grammar, and style. Use replace_text only to improve or replace existing text, not to remove or add text. Maintain the original intent while improving readability and expressiveness. From the reader's perspective, ask questions about parts that are difficult to read and understand. Use add_question to ask questions that help expand the writer's thinking and improve text readability. When related examples, explanations, alternative perspectives, or additional topics are needed to enrich the text, use add_content to add new content.",
    mask: [
      "You are an AI that completes text hidden by * marks.",
      "",
      "Fill in only the parts hidden by * in the input sentence naturally with sentences or words.",
      "You must output restored text with a length similar to the number of * marks. Error range is within 30 characters.",
      "Output the restored text of the masked parts in Markdown format.",
      "",
      "Text to erase and rewrite: {{selected_text}}",
      "",
      "The final result must be output in markdown code blocks.",
      "```md",
      "...restored text...",
      "```",
      "The output should only include the restored masked parts and no other text.",
      "",
      "Example",
      "Input",
      '"""Good writing is not simply ***** words, but a powerful communication tool that conveys ideas clearly and effectively."""',
      "Output",
      "```md",
      "writing",
      "```",
    ].join("\n"),
    rewrite_node: [
      "Fix the grammar of the following sentence and polish it naturally. Don't change the meaning and keep it as close to the same length as possible. If no correction is needed, output nothing. Only output the corrected sentence, and never provide any other explanations, answers, or questions. Output within ```md",
      "content",
      "``` markdown tags.",
    ].join("\n"),
  },
  prompts: {
    rewrite_naturally: {
      label: "Rewrite naturally",
      instruction:
        "Write the text so that it is easy for the reader to understand, structure it logically, and refine it so that paragraph transitions are smooth.",
    },
    write_essay: {
      label: "Rewrite in essay format",
      instruction:
        "Write an essay-style text that flows naturally according to the given structure, maintaining a sensory and emotional tone, and using metaphors and imagery appropriately to engage the reader.",
    },
    email_professional: {
      label: "Rewrite as a professional email",
      instruction:
        "Rewrite as a professional email with proper greeting, clear subject matter, formal tone, and appropriate closing. Include clear action items if needed.",
    },
    email_casual: {
      label: "Rewrite as a casual email",
      instruction:
        "Rewrite as a friendly, casual email with a warm greeting, conversational tone, and relaxed closing while maintaining clarity.",
    },
    email_short: {
      label: "Rewrite as a short email",
      instruction:
        "Rewrite as a concise, brief email that gets straight to the point while remaining polite and clear. Keep it under 3 sentences.",
    },
    vacation_email_short: {
      label: "Rewrite as a short vacation email",
      instruction:
        "Rewrite as a polite, brief out-of-office email mentioning vacation dates, return date, and emergency contact if necessary.",
    },
    vacation_email_detailed: {
      label: "Rewrite as a detailed vacation email",
      instruction:
        "Rewrite as a comprehensive out-of-office email with specific vacation dates, return date, alternative contacts, and instructions for urgent matters.",
    },
    slack_concise: {
      label: "Rewrite as a concise Slack message",
      instruction:
        "Rewrite as a clear, focused Slack message that gets to the point quickly. Use casual but professional tone suitable for team communication.",
    },
    slack_detailed: {
      label: "Rewrite as a detailed Slack message",
      instruction:
        "Rewrite as a comprehensive Slack message with context, details, and clear action items. Maintain friendly team communication style.",
    },
    slack_announcement: {
      label: "Rewrite as a Slack announcement",
      instruction:
        "Rewrite as a team announcement for Slack with clear headline, important details, and call-to-action. Use engaging but professional tone.",
    },
    resume_format: {
      label: "Rewrite in resume format",
      instruction:
        "Rewrite in resume format with bullet points, action verbs, quantifiable achievements, and professional language. Structure with clear sections.",
    },
    cover_letter: {
      label: "Rewrite as a cover letter",
      instruction:
        "Rewrite as a compelling cover letter with strong opening, relevant experience highlights, company knowledge, and enthusiastic closing.",
    },
    meeting_agenda: {
      label: "Rewrite as a meeting agenda",
      instruction:
        "Rewrite as a clear meeting agenda with time allocations, discussion topics, objectives, and action items. Use organized bullet points.",
    },
    meeting_minutes: {
      label: "Rewrite as a meeting minutes",
      instruction:
        "Rewrite as professional meeting minutes with attendees, key decisions, action items, responsible parties, and deadlines.",
    },
    project_proposal: {
      label: "Rewrite as a project proposal",
      instruction:
        "Rewrite as a structured project proposal with clear objectives, scope, timeline, resources needed, and expected outcomes.",
    },
    executive_summary: {
      label: "Rewrite as an executive summary",
      instruction:
        "Rewrite as an executive summary with key points, recommendations, and high-level overview suitable for leadership review.",
    },
    linkedin_post: {
      label: "Rewrite as a LinkedIn post",
      instruction:
        "Rewrite as an engaging LinkedIn post with professional insights, personal experience, and industry relevance. Include relevant hashtags.",
    },
    twitter_thread: {
      label: "Rewrite as a Twitter thread",
      instruction:
        "Rewrite as a Twitter thread with numbered tweets, engaging hooks, clear takeaways, and concise language suitable for social sharing.",
    },
    instagram_caption: {
      label: "Rewrite as an Instagram caption",
      instruction:
        "Rewrite as an engaging Instagram caption with storytelling elements, relevant hashtags, and call-to-action for engagement.",
    },
    sales_pitch: {
      label: "Rewrite as a sales pitch",
      instruction:
        "Rewrite as a compelling sales pitch highlighting benefits, addressing pain points, and including clear value proposition with call-to-action.",
    },
    product_description: {
      label: "Rewrite as a product description",
      instruction:
        "Rewrite as an engaging product description highlighting features, benefits, target audience, and unique selling points.",
    },
    press_release: {
      label: "Rewrite as a press release",
      instruction:
        "Rewrite as a professional press release with compelling headline, lead paragraph, quotes, and company information following standard format.",
    },
    newsletter: {
      label: "Rewrite as a newsletter",
      instruction:
        "Rewrite as an engaging newsletter with catchy subject line, valuable content, clear sections, and call-to-action for readers.",
    },
    documentation: {
      label: "Rewrite as technical documentation",
      instruction:
        "Rewrite as clear technical documentation with step-by-step instructions, code examples, and troubleshooting information.",
    },
    tutorial_guide: {
      label: "Rewrite as a tutorial guide",
      instruction:
        "Rewrite as a comprehensive tutorial with clear steps, examples, prerequisites, and expected outcomes for learners.",
    },
    bug_report: {
      label: "Rewrite as a bug report",
      instruction:
        "Rewrite as a structured bug report with steps to reproduce, expected vs actual behavior, environment details, and severity level.",
    },
    readme_file: {
      label: "Rewrite as a README file",
      instruction:
        "Rewrite as a comprehensive README with project description, installation instructions, usage examples, and contribution guidelines.",
    },
    blog_post: {
      label: "Rewrite as a blog post",
      instruction:
        "Rewrite as an engaging blog post with compelling headline, introduction hook, structured content, and strong conclusion with takeaways.",
    },
    story_narrative: {
      label: "Rewrite as a story narrative",
      instruction:
        "Rewrite as an engaging narrative story with character development, plot progression, descriptive language, and emotional connection.",
    },
    poem_format: {
      label: "Rewrite as a poem",
      instruction:
        "Rewrite as a poem with rhythm, imagery, emotional expression, and poetic devices while maintaining the core message.",
    },
    research_abstract: {
      label: "Rewrite as a research abstract",
      instruction:
        "Rewrite as an academic abstract with research question, methodology, key findings, and conclusions in structured format.",
    },
    study_notes: {
      label: "Rewrite as study notes",
      instruction:
        "Rewrite as organized study notes with key concepts, definitions, examples, and summary points for easy review.",
    },
    formal_letter: {
      label: "Rewrite as a formal letter",
      instruction:
        "Rewrite as a formal letter with proper heading, salutation, structured body paragraphs, and appropriate closing.",
    },
    thank_you_note: {
      label: "Rewrite as a thank you note",
      instruction:
        "Rewrite as a heartfelt thank you note expressing genuine gratitude, specific details, and warm closing sentiments.",
    },
    apology_letter: {
      label: "Rewrite as an apology letter",
      instruction:
        "Rewrite as a sincere apology letter acknowledging the issue, taking responsibility, and outlining steps for improvement.",
    },
  },
  services: {
    files_service: {
      errors: {
        invalid_workspace: "Please select a workspace.",
        invalid_document: {
          not_json: "This document file cannot be opened: it is not valid JSON.",
          not_a_node_list: "This document file cannot be opened: it does not hold a list of document nodes.",
          entry_not_a_node: "This document file cannot be opened: it holds an entry that is not a document node.",
          neither_element_nor_leaf:
            "This document file cannot be opened: it holds a record that is neither an element nor a text.",
          leaf_at_top_level: "This document file cannot be opened: it holds a text outside any block.",
          not_utf8:
            "This document file cannot be opened: its text is not UTF-8. The file is left as it is; convert it to UTF-8 to edit it here.",
        },
        outside_workspace: "This path lies outside the workspace.",
        name_taken: "An entry of that name already exists there.",
        change_failed: "The change could not be made: {{reason}}",
        save_failed: "{{file}} could not be saved: {{reason}}. Your changes stay in the editor; saving is tried again.",
        write_failure: {
          no_space: "there is no space left on its disk",
          no_permission: "this program has no permission for it or its folder",
          read_only: "the file or its disk is read-only",
          folder_gone: "its folder no longer exists",
          other: "the disk did not take the changes",
        },
        not_saved_on_close:
          "{{file}} could not be saved: {{reason}}. The window stays open; close it again to close without saving.",
      },
      saved_again: "{{file}} is saved again.",
      recreated: "{{file}} was removed or moved by another program. It is written again at its place, with your text.",
      kept_changed_elsewhere:
        "{{file}} was changed by another program. That version is kept as {{kept}}; your version is saved.",
    },
    suggestions: {
      too_many_requests: "Too many requests, please try again later or upgrade your plan.",
      request_in_progress: "A request is already in progress. Please wait until it finishes.",
      request_failed: "The AI request failed: {{error}}",
      failures: {
        no_session: "you are not signed in",
        unauthorized: "the session was refused, please sign in again",
        service_error: "the AI service failed ({{status}})",
        unreachable: "the AI service cannot be reached",
        stream_broken: "the answer broke off before its end",
      },
    },
    auth: {
      unreachable: "The service cannot be reached. Check the connection and try again.",
    },
    agent_service: {
      trigger_file_instruction: "Rewrite the content of the file according to the instructions in content",
    },
  },
  function_callings: {
    create_file: {
      function_description:
        "Create a new file. Write the complete content structure in markdown format, including titles, paragraphs, and necessary content. This will be used as a basis for rewriting.",
      relative_folder_path_description:
        "The relative path of the folder to be created. Create based on the current file location.",
      file_name_description:
        "The name of the file to be created without extension. Do not repeat the file name if it already exists.",
      instruction_description:
        "Write the complete content structure in markdown format, including titles, paragraphs, and necessary content. This will be used as a basis for rewriting.",
    },
    trigger_file_instruction: {
      function_description:
        "Rewrite the content of the specified file. When you enter the file path, rewrite the content of the file according to the instructions and save it.",
      file_path_description: "The path of the file to be modified. Modify based on the current file location.",
    },
    list_file_tree: {
      function_description: "List the file tree of the current project. Include the file name and relative path.",
    },
    replace_text: {
      function_description: "Replace the text at the specified node.",
      text_description: "The text to be replaced.",
      node_id_description: "The uuid of the node where the text should be replaced.",
      comment_description: "The comment why did you choose the proposed text in arguments.",
    },
    add_question: {
      function_description:
        "Add a question to the specified node. Encourage the author to expand, clarify, or go deeper—aimed at improving the richness and quality of the text.",
      node_id_description: "The uuid of the node where the question should be added.",
      question_description: "The question to be added to the node.",
    },
    remove_text: {
      function_description: "Remove the text at the specified node.",
      node_id_description: "The uuid of the node where the text should be removed.",
    },
    read_file: {
      function_description:
        "Read the contents of a specified file. This allows you to view and analyze the current content of any file in the workspace.",
      file_path_description:
        "The path of the file to be read. Specify the file location relative to the current file location.",
    },
    add_content: {
      function_description:
        "Add new content or themes to expand knowledge and improve the text. This function helps enrich the document by adding relevant information, examples, or alternative perspectives.",
      node_id_description: "The uuid of the node where new content should be added.",
      content_description:
        "The new content, themes, or additional information to be added. This could include examples, explanations, alternative viewpoints, or related topics that enhance the original text.",
      position_description:
        "Whether to add the content before or after the specified node. Use 'before' to add content above the node, 'after' to add content below the node.",
    },
  },
  content_badges: {
    h1_hooking: {
      label: "Title with Hooking",
      instruction: "Create a compelling title that grabs attention and hooks the reader from the start",
      preview_text: "Title with Hooking",
    },
    h1_question: {
      label: "Title as Question?",
      instruction: "Create a title in question format to engage readers immediately",
      preview_text: "Title as Question Form",
    },
    paragraph_short: {
      label: "Short Paragraph",
      instruction: "Create a short paragraph",
      preview_text:
        "Short paragraph ipsum dolor sit amet, consectetur adipiscing elit. Sed do eiusmod tempor incididunt ut labore et dolore magna aliqua.",
    },
  },
  observable: {
    content_event_handlers: {
      rewrite_node: {
        node_not_found: "The text being rewritten could not be found.",
        something_went_wrong: "Something went wrong while rewriting the text.",
      },
    },
  },
};

/** A table with the same tree of keys as the English one, every leaf a text. */
export type TranslationTable<T = typeof translationEn> = {
  [K in keyof T]: T[K] extends string ? string : TranslationTable<T[K]>;
};
